/*
 * Exercises the request and reply contract of the in-process messenger, first directly and then
 * through its C view wrapped again as a messenger. A test installs a handler on a channel, sends
 * bytes and checks the answer, either through a future or through a counting callback. The common
 * thread is that a sender gets one answer whatever the handler does, and that it is empty when
 * there is no handler, no reply or an exception.
 */
#include "channel/local_messenger.h"
#include "channel/messenger_abi_bridge.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kEcho = QStringLiteral("test/echo");

// Runs the event loop until the future has its answer.
QByteArray answerOf(QFuture<QByteArray> future)
{
    if (!future.isFinished()) {
        QFutureWatcher<QByteArray> watcher;
        QEventLoop loop;
        // Connected before setFuture, so a finish reported right after the future is attached
        // still reaches the loop.
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        // The watcher delivers its finished signal through the event loop, so an answer that lands
        // after this check still ends exec().
        if (!future.isFinished())
            loop.exec();
    }
    return future.result();
}

TEST(LocalMessenger, DeliversToTheChannelsHandlerAndAnswersEmptyWithoutOne)
{
    LocalMessenger messenger;
    messenger.setHandler(kEcho, [](const QByteArray& message, BinaryMessenger::Reply reply) { reply("re:" + message); });
    EXPECT_EQ(answerOf(messenger.send(kEcho, "hi")), QByteArray("re:hi"));
    EXPECT_EQ(answerOf(messenger.send(QStringLiteral("test/other"), "hi")), QByteArray());

    // An empty handler unregisters the channel, after which a send is answered as on a channel
    // that never had one.
    messenger.setHandler(kEcho, {});
    EXPECT_FALSE(messenger.hasHandler(kEcho));
    EXPECT_EQ(answerOf(messenger.send(kEcho, "hi")), QByteArray());
}

TEST(LocalMessenger, EveryMessageIsAnsweredExactlyOnce)
{
    LocalMessenger messenger;
    int answers = 0;
    QByteArray last;
    const auto count = [&](const QByteArray& reply) {
        ++answers;
        last = reply;
    };

    // The second reply must be ignored: the count stays at 1 and the first bytes stand.
    messenger.setHandler(kEcho, [](const QByteArray&, BinaryMessenger::Reply reply) {
        reply("first");
        reply("second");
    });
    messenger.send(kEcho, "x", count);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(last, QByteArray("first"));

    // A handler that drops its reply: the sender still hears, empty.
    messenger.setHandler(kEcho, [](const QByteArray&, BinaryMessenger::Reply) {});
    answers = 0;
    // A sentinel, so an empty answer can be told from a callback that never ran.
    last = "unset";
    messenger.send(kEcho, "x", count);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(last, QByteArray());
}

TEST(LocalMessenger, LaterAnswerFromAnotherThreadFinishesTheFuture)
{
    LocalMessenger messenger;
    std::unique_ptr<QThread> worker;
    messenger.setHandler(kEcho, [&worker](const QByteArray& message, BinaryMessenger::Reply reply) {
        // Message and reply are captured by value because the handler returns while the thread may
        // still need them.
        worker.reset(QThread::create([message, reply]() { reply(message + "!"); }));
        worker->start();
    });
    EXPECT_EQ(answerOf(messenger.send(kEcho, "late")), QByteArray("late!"));
    // The answer can arrive before the thread has ended, and destroying a QThread that is still
    // running is fatal.
    worker->wait();
}

// Host's messenger exported through the C view, wrapped again on the app's side.
TEST(MessengerAbi, BytesCrossTheCViewBothWays)
{
    // Declaration order matters: app is destroyed before the host messenger it works through.
    LocalMessenger host;
    const MelvarraMessenger abi = exportMessenger(host);
    AbiMessenger app(abi);

    // The explicit length keeps all four bytes; built from the pointer alone, the array would end
    // at the leading zero.
    const QByteArray binary("\x00\x01\xff\x00", 4);
    host.setHandler(kEcho, [](const QByteArray& message, BinaryMessenger::Reply reply) { reply(message + message); });
    EXPECT_EQ(answerOf(app.send(kEcho, binary)), binary + binary) << "zero bytes survive";
    EXPECT_EQ(answerOf(app.send(QStringLiteral("test/none"), binary)), QByteArray());

    // A handler the app installs is reached by the host's senders.
    app.setHandler(QStringLiteral("test/app"), [](const QByteArray& message, BinaryMessenger::Reply reply) {
        reply(message.toUpper());
    });
    EXPECT_EQ(answerOf(host.send(QStringLiteral("test/app"), "abc")), QByteArray("ABC"));
    // Dropped on the app's side: the host's sender still hears, empty.
    app.setHandler(QStringLiteral("test/app"), [](const QByteArray&, BinaryMessenger::Reply) {});
    EXPECT_EQ(answerOf(host.send(QStringLiteral("test/app"), "abc")), QByteArray());
    app.setHandler(QStringLiteral("test/app"), {});
    EXPECT_FALSE(host.hasHandler(QStringLiteral("test/app")));
}

TEST(MessengerAbi, ReplacedHandlersAreReleased)
{
    LocalMessenger host;
    const MelvarraMessenger abi = exportMessenger(host);
    AbiMessenger app(abi);
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    app.setHandler(kEcho, [token](const QByteArray&, BinaryMessenger::Reply reply) { reply({}); });
    // From here the installed handler's copy is the sole owner, so the weak pointer tells whether
    // that handler still exists.
    token.reset();
    EXPECT_FALSE(watch.expired());
    app.setHandler(kEcho, [](const QByteArray&, BinaryMessenger::Reply reply) { reply("new"); });
    EXPECT_TRUE(watch.expired()) << "the replaced handler's state was freed";
    EXPECT_EQ(answerOf(host.send(kEcho, "x")), QByteArray("new"));
}

TEST(MessengerAbi, AThrowingHandlerAnswersEmptyInsteadOfCrossingTheBoundary)
{
    LocalMessenger host;
    const MelvarraMessenger abi = exportMessenger(host);
    AbiMessenger app(abi);
    // Throws without touching the reply, so the empty answer has to come from the code around the
    // handler.
    host.setHandler(kEcho, [](const QByteArray&, BinaryMessenger::Reply) { throw std::runtime_error("boom"); });
    EXPECT_EQ(answerOf(app.send(kEcho, "x")), QByteArray());
}

} // namespace
