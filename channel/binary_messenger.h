#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <functional>

// Carries standard-codec messages between the host and the app, by channel name. Handlers are
// set and messages sent on one thread (the main thread); a reply may come from any thread.
class BinaryMessenger
{
public:
    using Reply = std::function<void(const QByteArray& reply)>;
    // Answers every message exactly once through reply, at once or later.
    using Handler = std::function<void(const QByteArray& message, Reply reply)>;

    virtual ~BinaryMessenger() = default;

    // Installs the channel's handler; an empty handler removes it.
    virtual void setHandler(const QString& channel, Handler handler) = 0;

    // Hands message to the channel's handler; reply is called once with the answer, which is
    // empty when the channel has no handler.
    void send(const QString& channel, const QByteArray& message, Reply reply) { deliver(channel, message, std::move(reply)); }
    // The same, as a future of the answer.
    QFuture<QByteArray> send(const QString& channel, const QByteArray& message);

protected:
    virtual void deliver(const QString& channel, const QByteArray& message, Reply reply) = 0;
};

// A reply that answers at most once, whatever its callers do: later calls are ignored, and when
// every copy is dropped unanswered it answers empty, so no sender waits forever.
BinaryMessenger::Reply guardReply(BinaryMessenger::Reply reply);
