#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class Button;
class CircularProgress;
class QPlainTextEdit;
class TextLabel;

// "Send feedback": a bug, an idea or anything else, straight to the developer. The page closes
// after a message was taken; on a failure it stays with the text.
// Parts: "feedback.kind" (segments 0 bug, 1 idea, 2 other), "feedback.message", "feedback.counter",
// "feedback.send", "feedback.note".
class FeedbackScreen final : public QWidget
{
    Q_OBJECT
public:
    // send: the landed submitFeedback bound to the app's account and settings.
    using Sender = std::function<QCoro::Task<bool>(QString message, QString kind)>;
    static constexpr int kMaxChars = 2000;

    explicit FeedbackScreen(Sender send, QWidget* parent = nullptr);

    QString kind() const { return m_kind; }
    bool sending() const { return m_sending; }

private:
    void refresh();
    QCoro::Task<> send();

    Sender m_send;
    QString m_kind = QStringLiteral("idea");
    bool m_sending = false;
    QPlainTextEdit* m_message;
    TextLabel* m_counter;
    Button* m_button;
    CircularProgress* m_ring;
    TextLabel* m_note;
};
