#pragma once

#include <QWidget>

#include <functional>

class Button;
class TextLabel;

// Fills the tuner's main area when it cannot listen: a large muted icon, the message centred
// under it ("tunerScreen.message") and an optional filled button ("tunerScreen.messageAction").
class MessageView final : public QWidget
{
    Q_OBJECT
public:
    MessageView(const QString& icon, const QString& message, const QString& actionLabel = {},
        std::function<void()> action = {}, QWidget* parent = nullptr);

    QString message() const;
    Button* actionButton() const { return m_action; }

private:
    TextLabel* m_message;
    Button* m_action = nullptr;
};
