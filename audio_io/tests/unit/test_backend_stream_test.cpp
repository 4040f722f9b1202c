/*
 * Drives streams by hand through the scripted test backend instead of a real device. The fixture
 * registers devices and creates a context; a test opens and starts a stream, takes the device side
 * of it from lastStream(), and pushes frames with run() or notifications with inject(). Callbacks
 * land in a Recorder, where the test checks channel conversion, period sizes and which
 * notifications get through. The last tests cover the order of stop, failure and close.
 */
#include "audio_io/context.h"
#include "audio_io/test_backend.h"

#include "recorder.h"

#include <gtest/gtest.h>

#include <thread>

using namespace audio_io;
using audio_io::testing::TestBackend;
using audio_io::testing::TestStream;
using audio_io_test::Recorder;

namespace {

class TestBackendStreamTest : public ::testing::Test {
protected:
    // The backend is one shared instance, so it is reset before each test as well as after it. The
    // devices are registered before the context is created.
    void SetUp() override
    {
        TestBackend::instance().reset();
        // Tests that name no capture device feed two-channel input, so they count on the stereo
        // microphone being picked.
        TestBackend::instance().setDevices(Direction::Capture, {{"Stereo Mic", 2, 48000, true}, {"Surround Mic", 6, 48000, false}});
        TestBackend::instance().setDevices(Direction::Playback, {{"Speakers", 2, 48000, true}});
        const Backend order[] = {Backend::Custom};
        ASSERT_EQ(Context::create(m_context, order), Result::Success);
    }
    void TearDown() override { TestBackend::instance().reset(); }

    // Returns a running stream owned by the caller. Whatever config.user points at must outlive
    // it, so tests declare their recorder first. lastStream() refers to this stream until another
    // one is opened.
    std::unique_ptr<Stream> openStarted(StreamConfig config)
    {
        std::unique_ptr<Stream> stream;
        EXPECT_EQ(m_context->open(config, stream), Result::Success);
        EXPECT_EQ(stream->start(), Result::Success);
        return stream;
    }

    std::unique_ptr<Context> m_context;
    Recorder recorder;
};

// Repeats one frame: two frames of {a, b} give a, b, a, b.
std::vector<float> interleaved(std::size_t frames, std::vector<float> frame)
{
    std::vector<float> out;
    for (std::size_t i = 0; i < frames; ++i)
        out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

} // namespace

TEST_F(TestBackendStreamTest, MonoCaptureAveragesTheDeviceChannels)
{
    struct Case {
        const char* device;
        std::vector<float> frame;
        float expected;
    };
    // The expected value is the plain mean: (0.5 + 0.25) / 2 = 0.375, and 2.1 / 6 = 0.35 for the
    // six channels.
    const Case cases[] = {
        {"Stereo Mic", {0.5f, -0.5f}, 0.0f},
        {"Stereo Mic", {0.5f, 0.25f}, 0.375f},
        {"Surround Mic", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, 0.35f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // A fresh recorder per case, so input holds just this case's 1000 samples.
        Recorder rec;
        StreamConfig config = rec.config(StreamKind::Capture, 1);
        config.captureId = deviceIdForName(c.device);
        auto stream = openStarted(config);
        // Reports the channels of the device, not the single channel the owner asked for.
        EXPECT_EQ(stream->deviceChannels(), static_cast<int>(c.frame.size()));
        TestStream device = TestBackend::instance().lastStream();
        ASSERT_EQ(device.nativeCaptureChannels(), static_cast<int>(c.frame.size()));
        ASSERT_EQ(device.run(1000, interleaved(1000, c.frame)), 1000u);
        ASSERT_EQ(rec.input.size(), 1000u);
        for (float v : rec.input)
            ASSERT_NEAR(v, c.expected, 1e-6f);
    }
}

TEST_F(TestBackendStreamTest, MultiChannelCapturePassesFramesThrough)
{
    // Two channels are asked for and the device has two, so nothing is mixed and the samples must
    // match exactly.
    StreamConfig config = recorder.config(StreamKind::Capture, 2);
    auto stream = openStarted(config);
    const std::vector<float> input{0.1f, -0.2f, 0.3f, -0.4f};
    ASSERT_EQ(TestBackend::instance().lastStream().run(2, input), 2u);
    EXPECT_EQ(recorder.input, input);
}

TEST_F(TestBackendStreamTest, CallbacksComePeriodByPeriod)
{
    auto stream = openStarted(recorder.config(StreamKind::Capture)); // 10 ms at 48 kHz
    ASSERT_EQ(TestBackend::instance().lastStream().run(1000), 1000u);
    // 10 ms at 48 kHz is 480 frames. The 40 left over from 1000 are delivered as a short call, not
    // held back.
    EXPECT_EQ(recorder.callFrames, (std::vector<std::uint32_t>{480, 480, 40}));
}

TEST_F(TestBackendStreamTest, DuplexDeliversEqualFrameCountsBothWays)
{
    recorder.outValue = 0.5f;
    auto stream = openStarted(recorder.config(StreamKind::Duplex, 1, 2));
    std::vector<float> output;
    // Stereo input is mixed down to one sample per frame, while the output keeps two, giving 1920
    // values.
    ASSERT_EQ(TestBackend::instance().lastStream().run(960, interleaved(960, {0.2f, 0.4f}), &output), 960u);
    EXPECT_TRUE(recorder.sawIn);
    EXPECT_TRUE(recorder.sawOut);
    EXPECT_EQ(recorder.input.size(), 960u); // mono, one sample per frame
    EXPECT_EQ(output, std::vector<float>(960 * 2, 0.5f));
    EXPECT_EQ(recorder.frames.load(), 960);
}

TEST_F(TestBackendStreamTest, BackendStopReachesTheOwnerOnceThenSilence)
{
    auto stream = openStarted(recorder.config(StreamKind::Capture));
    TestStream device = TestBackend::instance().lastStream();
    ASSERT_EQ(device.run(480), 480u);
    device.inject(Notification::Stopped);
    // The second report must be swallowed: the stream has already failed and its owner has been
    // told.
    device.inject(Notification::Stopped);
    EXPECT_EQ(recorder.count(Notification::Stopped), 1);
    EXPECT_TRUE(device.hasFailed());
    // No more data callbacks, and no restart on the failed stream.
    EXPECT_EQ(device.run(480), 0u);
    // The 480 frames run before the failure made one period, so the count stays at 1.
    EXPECT_EQ(recorder.dataCalls.load(), 1);
    EXPECT_EQ(stream->start(), Result::Unavailable);
    stream.reset(); // closing a failed stream works
    // The device handle can still be queried after the stream itself is gone.
    EXPECT_TRUE(device.isClosed());
}

TEST_F(TestBackendStreamTest, OwnerStopCloseAndReopenProduceNoStopped)
{
    auto stream = openStarted(recorder.config(StreamKind::Capture));
    TestStream first = TestBackend::instance().lastStream();
    ASSERT_EQ(stream->stop(), Result::Success);
    // Stopping a stream that is already stopped succeeds as well.
    EXPECT_EQ(stream->stop(), Result::Success);
    first.inject(Notification::Stopped); // the backend noticing a stopped device is no failure
    EXPECT_FALSE(first.hasFailed());
    EXPECT_EQ(stream->start(), Result::Success);
    stream.reset();
    // Arrives after the close, so it must neither reach the recorder nor mark the old stream as
    // failed.
    first.inject(Notification::Stopped);
    stream = openStarted(recorder.config(StreamKind::Capture));
    EXPECT_EQ(recorder.count(Notification::Stopped), 0);
    EXPECT_FALSE(first.hasFailed());
}

TEST_F(TestBackendStreamTest, OtherNotificationsPassThroughWhileOpen)
{
    auto stream = openStarted(recorder.config(StreamKind::Playback));
    TestStream device = TestBackend::instance().lastStream();
    ASSERT_EQ(device.run(480), 480u); // the first callback after a start brings Started
    for (Notification n : {Notification::Rerouted, Notification::InterruptionBegan, Notification::InterruptionEnded,
                           Notification::Unlocked})
        device.inject(n);
    stream.reset();
    // Sent after the close, so it must be missing from the list below.
    device.inject(Notification::Rerouted);
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.notes, (std::vector<Notification>{Notification::Started, Notification::Rerouted,
                                                         Notification::InterruptionBegan,
                                                         Notification::InterruptionEnded, Notification::Unlocked}));
}

TEST_F(TestBackendStreamTest, NoCallbackRunsOnceCloseHasReturned)
{
    // Notes whether a data callback starts after the test has declared the stream closed. It is
    // declared before the stream, so it also outlives it.
    struct Guarded {
        std::atomic<bool> closed{false};
        std::atomic<bool> lateCall{false};
        std::atomic<int> calls{0};
        static void onData(void* user, float*, const float*, std::uint32_t)
        {
            auto* g = static_cast<Guarded*>(user);
            if (g->closed)
                g->lateCall = true;
            ++g->calls;
        }
    } guarded;
    StreamConfig config = recorder.config(StreamKind::Capture);
    config.onData = &Guarded::onData;
    // Recorder::onNote() would cast user to a Recorder, but user points at guarded here.
    config.onNotification = nullptr;
    config.user = &guarded;
    auto stream = openStarted(config);
    TestStream device = TestBackend::instance().lastStream();
    std::thread deviceThread([&] {
        // run() returns 0 once the stream is closed, which ends the loop and lets join() return.
        while (device.run(480) > 0)
            std::this_thread::yield(); // a device leaves gaps between its periods
    });
    // Lets 50 calls go by, so the close meets a device thread that is busy delivering.
    while (guarded.calls < 50)
        std::this_thread::yield();
    stream.reset();
    // Set after reset() has returned: a callback that was still running during the close is
    // allowed, one that begins later is recorded as late.
    guarded.closed = true;
    deviceThread.join();
    EXPECT_FALSE(guarded.lateCall);
}
