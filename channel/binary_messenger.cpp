/*
 * Makes a reply callback fire at most once and builds the future-returning send on top of it. The
 * guard sits in a shared object held by the copies of the reply, so its destructor knows when
 * nobody is left to answer.
 */
#include "channel/binary_messenger.h"

#include <QPromise>

#include <atomic>
#include <memory>

namespace {

class ReplyOnce
{
public:
    explicit ReplyOnce(BinaryMessenger::Reply reply) : m_reply(std::move(reply)) {}
    ReplyOnce(const ReplyOnce&) = delete;
    ReplyOnce& operator=(const ReplyOnce&) = delete;
    ~ReplyOnce() { answer({}); }

    void answer(const QByteArray& bytes)
    {
        // The exchange lets just one of two racing threads through; the destructor's empty answer
        // is swallowed after a real one.
        if (!m_answered.exchange(true) && m_reply)
            m_reply(bytes);
    }

private:
    BinaryMessenger::Reply m_reply;
    std::atomic<bool> m_answered{false};
};

} // namespace

BinaryMessenger::Reply guardReply(BinaryMessenger::Reply reply)
{
    auto once = std::make_shared<ReplyOnce>(std::move(reply));
    return [once](const QByteArray& bytes) { once->answer(bytes); };
}

QFuture<QByteArray> BinaryMessenger::send(const QString& channel, const QByteArray& message)
{
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    promise->start();
    deliver(channel, message, guardReply([promise](const QByteArray& reply) {
        promise->addResult(reply);
        promise->finish();
    }));
    return future;
}
