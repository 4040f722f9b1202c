#pragma once

// The frame of the studio's small dialogs: a title, rows of content, and buttons along the bottom
// that either act in place ("Reset", "Centre") or close the dialog ("Done").

#include "kit/ui/button.h"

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
    // Tall enough for its wrapped text at the width it asks for.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    QString m_name;
    QVBoxLayout* m_rows;
    QHBoxLayout* m_buttons;
};
