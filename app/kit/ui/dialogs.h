#pragma once

#include "kit/ui/button.h"

#include <QVariant>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class QVBoxLayout;
class QHBoxLayout;
class TextLabel;

// Shows content as a dialog on the root navigator of context: on a surface of container-high
// colour with corners of 28, centred over a scrim. A click outside it or Escape closes it with
// nothing when it is dismissible. Completes with the result it was closed with (nothing: an
// invalid QVariant). Throws std::logic_error when context has no navigator.
QCoro::Task<QVariant> showDialog(QWidget* context, QWidget* content, bool barrierDismissible = true,
    const QString& name = QStringLiteral("dialog"));

// The standard dialog content: an optional icon, a title, a message and/or a content widget, and
// actions aligned to the right. Each action closes the dialog with its result. Texts are plain.
// Parts are named "<name>.icon", "<name>.title", "<name>.message"; actions as their callers say.
class AlertDialog : public QWidget
{
    Q_OBJECT
public:
    explicit AlertDialog(const QString& name = QStringLiteral("dialog"), QWidget* parent = nullptr);

    void setIconName(const QString& glyph);
    void setTitle(const QString& title);
    void setMessage(const QString& message);
    // A widget between the message and the actions; the dialog takes it.
    void setContent(QWidget* content);
    // Adds an action button; pressing it closes the dialog with result.
    Button* addAction(const QString& label, ButtonKind kind, const QVariant& result, const QString& objectName = {});
    // The same with a result taken when the button is pressed.
    Button* addAction(const QString& label, ButtonKind kind, std::function<QVariant()> result,
        const QString& objectName = {});

    TextLabel* titleLabel() const { return m_title; }
    // As wide as its longest line unwrapped (the navigator keeps dialogs within 280 … 560).
    QSize sizeHint() const override;
    TextLabel* messageLabel() const { return m_message; }

private:
    QString m_name;
    QVBoxLayout* m_column;
    QWidget* m_icon = nullptr;
    TextLabel* m_title;
    TextLabel* m_message;
    QWidget* m_content = nullptr;
    QHBoxLayout* m_actions;
};
