/*
 * Tests the audio encoder channel with conversions supplied by the test, so no audio file is
 * needed. A table of encoded calls goes straight through the channel's answer function to fix how
 * arguments, failures and unknown methods become replies. The queue tests instead send calls
 * through a local messenger to a conversion that blocks until released, which lets them look at
 * order and threads while a call is running and when the channel is destroyed. The remaining tests
 * fix the bitrate steps and the text of a failed step.
 */
#include "host/audio_encoder_channel.h"

#include "channel/local_messenger.h"
#include "channel/method_codec.h"
#include "host/transcode_wav_to_m4a.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using V = StandardValue;

// Takes the bytes as they are, so a case can carry text that is not valid UTF-8.
V text(const char* utf8) { return V::utf8(QByteArray(utf8)); }

V args(std::initializer_list<std::pair<V, V>> entries) { return V(V::Map(entries)); }

QByteArray call(const V& arguments, const QString& method = QStringLiteral("wavToM4a"))
{
    return encodeMethodCall(method, arguments);
}

// What the conversion was asked to do.
struct Request {
    QString src;
    QString dst;
    int kbps = 0;
};

// The conversion's answer table: each case's transcode records its request.
TEST(AudioEncoderChannelAnswer, ArgumentsAnswersAndErrors)
{
    struct Case {
        const char* name;
        QByteArray call;
        // What the conversion does: fail with a text, throw, or succeed (none).
        std::function<bool(QString*)> outcome;
        // Empty where the call has to be refused before the conversion is reached.
        std::optional<Request> expectedRequest;
        MethodReply::Kind kind;
        QString code;
        QString message;
        V result;
    };
    const auto succeeds = [](QString*) { return true; };
    const QString argsText = QStringLiteral("src and dst paths are required");
    // The bitrate falls back to 128 when it is absent, not a number or too wide. For example, 1 <<
    // 40 must give 128 and not the 0 that cutting it to 32 bits would leave. The order of the
    // map's entries does not matter.
    const std::vector<Case> cases = {
        {"src, dst and bitrate", call(args({{text("src"), text("/a.wav")}, {text("dst"), text("/b.m4a")}, {text("bitrate"), V(192)}})),
         succeeds, Request{"/a.wav", "/b.m4a", 192}, MethodReply::Kind::Success, {}, {}, text("/b.m4a")},
        {"no bitrate: 128", call(args({{text("dst"), text("/b.m4a")}, {text("src"), text("/a.wav")}})), succeeds,
         Request{"/a.wav", "/b.m4a", 128}, MethodReply::Kind::Success, {}, {}, text("/b.m4a")},
        {"bitrate as text: 128", call(args({{text("src"), text("/a.wav")}, {text("dst"), text("/b.m4a")}, {text("bitrate"), text("192")}})),
         succeeds, Request{"/a.wav", "/b.m4a", 128}, MethodReply::Kind::Success, {}, {}, text("/b.m4a")},
        {"bitrate past 32 bits: 128", call(args({{text("src"), text("/a.wav")}, {text("dst"), text("/b.m4a")}, {text("bitrate"), V(qint64(1) << 40)}})),
         succeeds, Request{"/a.wav", "/b.m4a", 128}, MethodReply::Kind::Success, {}, {}, text("/b.m4a")},
        // The path is decoded for the conversion; the answer is the text exactly as it came.
        {"dst with bytes that are not UTF-8", call(args({{text("src"), text("/a.wav")}, {text("dst"), text("/D\xc3\xa9mo \xff.m4a")}})),
         succeeds, Request{"/a.wav", QStringLiteral("/Démo \uFFFD.m4a"), 128}, MethodReply::Kind::Success, {}, {},
         text("/D\xc3\xa9mo \xff.m4a")},
        {"no dst", call(args({{text("src"), text("/a.wav")}})), succeeds, std::nullopt, MethodReply::Kind::Error,
         "args", argsText, {}},
        {"src not a text", call(args({{text("src"), V(1)}, {text("dst"), text("/b.m4a")}})), succeeds, std::nullopt,
         MethodReply::Kind::Error, "args", argsText, {}},
        {"arguments not a map", call(V(V::List{text("/a.wav"), text("/b.m4a")})), succeeds, std::nullopt,
         MethodReply::Kind::Error, "args", argsText, {}},
        {"no arguments", call(V()), succeeds, std::nullopt, MethodReply::Kind::Error, "args", argsText, {}},
        {"another method", call(args({{text("src"), text("/a.wav")}, {text("dst"), text("/b.m4a")}}), QStringLiteral("foo")),
         succeeds, std::nullopt, MethodReply::Kind::NotImplemented, {}, {}, {}},
        {"the method name in another case", call(V(), QStringLiteral("WavToM4a")), succeeds, std::nullopt,
         MethodReply::Kind::NotImplemented, {}, {}, {}},
        {"conversion fails",
         call(args({{text("src"), text("/gone.wav")}, {text("dst"), text("/b.m4a")}, {text("bitrate"), V(96)}})),
         [](QString* error) {
             *error = QStringLiteral("open source failed (hr=0xfffffffe)");
             return false;
         },
         Request{"/gone.wav", "/b.m4a", 96}, MethodReply::Kind::Error, "encode", "open source failed (hr=0xfffffffe)", {}},
        {"conversion throws", call(args({{text("src"), text("/a.wav")}, {text("dst"), text("/b.m4a")}})),
         [](QString*) -> bool { throw std::runtime_error("out of memory"); }, Request{"/a.wav", "/b.m4a", 128},
         MethodReply::Kind::Error, "encode", "out of memory", {}},
        {"bytes that do not decode", QByteArray("\x07\x08wav", 5), succeeds, std::nullopt, MethodReply::Kind::Error,
         "codec", "message corrupted: truncated", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty unless the conversion is called, which is how the refused cases show that it
        // was not.
        std::optional<Request> seen;
        const AudioEncoderChannel::Transcode transcode = [&](const QString& src, const QString& dst, int kbps, QString* error) {
            seen = Request{src, dst, kbps};
            return c.outcome(error);
        };
        const MethodReply reply = decodeEnvelope(AudioEncoderChannel::answer(c.call, transcode));
        EXPECT_EQ(reply.kind, c.kind);
        EXPECT_EQ(reply.code, c.code);
        // Message and details are compared for errors only. The result is compared for every kind
        // and is a null value in the cases that do not succeed.
        if (c.kind == MethodReply::Kind::Error) {
            EXPECT_EQ(reply.message, c.message);
            EXPECT_TRUE(reply.details.isNull());
        }
        EXPECT_EQ(reply.result, c.result);
        // Fatal on a mismatch, because the block below dereferences expectedRequest whenever seen
        // is set.
        ASSERT_EQ(seen.has_value(), c.expectedRequest.has_value());
        if (seen) {
            EXPECT_EQ(seen->src, c.expectedRequest->src);
            EXPECT_EQ(seen->dst, c.expectedRequest->dst);
            EXPECT_EQ(seen->kbps, c.expectedRequest->kbps);
        }
    }
}

// A conversion that waits until the test lets it finish, and says where it ran.
class GatedTranscode
{
public:
    AudioEncoderChannel::Transcode fn()
    {
        // Source and thread are recorded before m_running is released, so once waitStarted returns
        // both lists already hold that conversion. It then blocks its own thread until finishOne
        // gives it a permit.
        return [this](const QString& src, const QString&, int, QString*) {
            {
                QMutexLocker lock(&m_mutex);
                m_started.append(src);
                m_threads.append(QThread::currentThread());
            }
            m_running.release();
            m_gate.acquire();
            return true;
        };
    }
    // Consumes one start, so a second call waits for the second conversion and does not return for
    // the first again.
    void waitStarted() { m_running.acquire(); }
    // The permit is kept if the conversion has not reached the gate yet, so calling this early
    // loses nothing.
    void finishOne() { m_gate.release(); }
    QStringList started()
    {
        QMutexLocker lock(&m_mutex);
        return m_started;
    }
    QList<QThread*> threads()
    {
        QMutexLocker lock(&m_mutex);
        return m_threads;
    }

private:
    // Guards the two lists, which the worker appends to while the test thread reads copies of
    // them.
    QMutex m_mutex;
    QStringList m_started;
    QList<QThread*> m_threads;
    QSemaphore m_running;
    QSemaphore m_gate;
};

// One reply as it arrived: dst is "(none)" for anything but a success, and thread is where the
// reply handler ran.
struct Answer {
    QString dst;
    QThread* thread;
};

class AudioEncoderChannelQueue : public ::testing::Test
{
protected:
    // Source and destination are the same path. A successful answer repeats dst, so it tells which
    // call it belongs to.
    void send(const char* name)
    {
        const QString path = QStringLiteral("/") + QLatin1String(name);
        messenger.send(AudioEncoderChannel::kChannelName,
            call(args({{text("src"), V::text(path)}, {text("dst"), V::text(path)}})),
            [this](const QByteArray& reply) {
                const MethodReply r = decodeEnvelope(reply);
                answers.push_back({r.kind == MethodReply::Kind::Success ? *r.result.toText() : QStringLiteral("(none)"),
                                   QThread::currentThread()});
            });
    }
    // Runs the event loop until count answers arrived; the answers come as posted events.
    void waitForAnswers(size_t count)
    {
        // Sleeps until an event is posted instead of spinning, and handles it on this thread.
        while (answers.size() < count)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    LocalMessenger messenger;
    // The function from fn() keeps a pointer to this object, so the gate must outlive the channel.
    // Each test holds the channel as a local, which is gone before the fixture's members.
    GatedTranscode gate;
    std::vector<Answer> answers;
};

TEST_F(AudioEncoderChannelQueue, OneCallAtATimeOnAWorkerAnsweredInOrderOnTheMainThread)
{
    AudioEncoderChannel channel(messenger, gate.fn());
    send("first");
    send("second");
    // From here the first conversion is held at the gate, so the checks below see a steady state:
    // one started, none answered.
    gate.waitStarted();
    // Gives a premature answer or a premature start of the second call the chance to show.
    QCoreApplication::processEvents();
    EXPECT_EQ(gate.started(), QStringList{QStringLiteral("/first")}) << "the second waits for the first";
    EXPECT_TRUE(answers.empty()) << "the main thread keeps running while the conversion does";
    EXPECT_NE(gate.threads().value(0), QThread::currentThread());

    gate.finishOne();
    waitForAnswers(1);
    // This blocks without running events, so the second conversion must have been handed to the
    // worker by the time the first answer was delivered.
    gate.waitStarted();
    EXPECT_EQ(gate.started(), (QStringList{QStringLiteral("/first"), QStringLiteral("/second")}));
    gate.finishOne();
    waitForAnswers(2);

    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].dst, QStringLiteral("/first"));
    EXPECT_EQ(answers[1].dst, QStringLiteral("/second"));
    for (const Answer& a : answers)
        EXPECT_EQ(a.thread, QCoreApplication::instance()->thread());
}

TEST_F(AudioEncoderChannelQueue, GoingAwayAnswersTheRunningCallThenRefusesTheQueuedOnes)
{
    auto channel = std::make_unique<AudioEncoderChannel>(messenger, gate.fn());
    send("running");
    send("queued");
    gate.waitStarted();
    // The permit has to come before the reset. Destroying the channel waits for the running
    // conversion on this thread, so nobody could open the gate afterwards.
    gate.finishOne();
    channel.reset();

    ASSERT_EQ(answers.size(), 2u) << "every call answered once, without the event loop";
    EXPECT_EQ(answers[0].dst, QStringLiteral("/running"));
    EXPECT_EQ(answers[1].dst, QStringLiteral("(none)")) << "the queued call: not implemented any more";
    // The queued call was answered without its conversion ever starting.
    EXPECT_EQ(gate.started(), QStringList{QStringLiteral("/running")});

    EXPECT_FALSE(messenger.hasHandler(AudioEncoderChannel::kChannelName));
    // Delivers whatever the finished worker may still have posted, which must not reach a reply
    // handler again.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.size(), 2u) << "nothing answered twice later";
}

TEST(AudioEncoderBitrate, RequestedKbpsPicksTheTableRow)
{
    struct Case {
        int kbps;
        int bits;
    };
    // The values sit on both sides of each step: 96 stays at 96000 while 97 goes up to 128000.
    // Anything below the first row, even a negative number, gets 96000, and anything above 160
    // gets 192000.
    for (const Case& c : std::vector<Case>{{-5, 96000}, {96, 96000}, {97, 128000}, {128, 128000}, {129, 160000},
                                            {160, 160000}, {161, 192000}, {320, 192000}}) {
        SCOPED_TRACE(c.kbps);
        EXPECT_EQ(aacBitsPerSecond(c.kbps), c.bits);
    }
}

TEST(AudioEncoderStepError, HexOfTheUnsigned32BitStatusWithoutLeadingZeros)
{
    QString error;
    // As an unsigned 32-bit number -2 is 0xfffffffe. The return value is false in each call here,
    // also with a null error pointer, where there is nowhere to put the text.
    EXPECT_FALSE(FormatStepError(&error, "open source", -2));
    EXPECT_EQ(error, QStringLiteral("open source failed (hr=0xfffffffe)"));
    EXPECT_FALSE(FormatStepError(&error, "finalize", 0x1f));
    EXPECT_EQ(error, QStringLiteral("finalize failed (hr=0x1f)"));
    EXPECT_FALSE(FormatStepError(nullptr, "read sample", -1));
}

} // namespace
