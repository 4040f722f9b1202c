#pragma once

// The frame of the studio's small dialogs: a title, rows of content, and buttons along the bottom
// that either act in place ("Reset", "Centre") or close the dialog ("Done").

#include "core/ui/button.h"

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QVBoxLayout;

class AdjustmentDialog final : public QWidget
{
    Q_OBJECT
public:
    AdjustmentDialog(const QString& name, const QString& title, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    // A button that runs action and leaves the dialog open.
    Button* addButton(const QString& label, ButtonKind kind, const QString& part, std::function<void()> action);
    // A button that closes the dialog.
    Button* addCloseButton(const QString& label, ButtonKind kind, const QString& part);
    QSize sizeHint() const override { return {420, QWidget::sizeHint().height()}; }

private:
    QString m_name;
    QVBoxLayout* m_rows;
    QHBoxLayout* m_buttons;
};
