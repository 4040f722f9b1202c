/*
 * Checks how a Context picks its backend, lists devices, validates and opens stream
 * configurations, and passes on failures. A scripted TestBackend stands in for the sound system:
 * each test sets its devices or results, then acts through the public Context and Stream calls.
 * That backend and the default order override are shared by the whole process, so the fixture
 * resets them around each test. Recorder supplies stream configurations that a test then changes.
 */
#include "audio_io/context.h"
#include "audio_io/test_backend.h"

#include "recorder.h"

#include <gtest/gtest.h>

using namespace audio_io;
using audio_io::testing::TestBackend;
using audio_io::testing::TestDevice;
using audio_io_test::Recorder;

namespace {

// Gives each test the same two capture and two playback devices. The USB interface exists in both
// directions with different channel counts, while the microphone only captures, which the device
// lookup tests depend on.
class ContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestBackend::instance().reset();
        // Each entry is name, channels, rate and whether it is the default. The default capture
        // device is deliberately not the first, so taking the first entry instead of the default
        // would show.
        TestBackend::instance().setDevices(Direction::Capture, {{"Built-in Mic", 2, 44100, false},
                                                                {"USB Interface", 6, 48000, true}});
        TestBackend::instance().setDevices(Direction::Playback, {{"Speakers", 2, 48000, true},
                                                                 {"USB Interface", 2, 48000, false}});
    }
    void TearDown() override
    {
        // The override outlives the test's own objects, so leaving it set would change which
        // backend later tests get by default.
        setDefaultBackendOrderOverride({});
        TestBackend::instance().reset();
    }

    std::unique_ptr<Context> testContext()
    {
        std::unique_ptr<Context> context;
        const Backend order[] = {Backend::Custom};
        // Naming the backend explicitly keeps these tests off the machine's real sound system.
        EXPECT_EQ(Context::create(context, order), Result::Success);
        return context;
    }

    Recorder recorder;
};

} // namespace

TEST_F(ContextTest, ExplicitOrderTakesTheFirstBackendThatWorks)
{
    TestBackend::instance().setCreateResult(Result::Unavailable);
    std::unique_ptr<Context> context;
    const Backend onlyTest[] = {Backend::Custom};
    EXPECT_EQ(Context::create(context, onlyTest), Result::Unavailable);
    EXPECT_EQ(context, nullptr);

    // The scripted failure is still in force, so success here shows that creation moved on to the
    // next entry.
    const Backend withNull[] = {Backend::Custom, Backend::Null};
    ASSERT_EQ(Context::create(context, withNull), Result::Success);
    EXPECT_EQ(context->backend(), Backend::Null);
    // Pins the enumerator's number, so reordering the enumeration in a way that changes it fails
    // here.
    EXPECT_EQ(static_cast<int>(context->backend()), 14);
}

TEST_F(ContextTest, OverrideReplacesTheDefaultOrderUntilCleared)
{
    setDefaultBackendOrderOverride({Backend::Custom});
    std::unique_ptr<Context> context;
    ASSERT_EQ(Context::create(context), Result::Success);
    EXPECT_EQ(context->backend(), Backend::Custom);

    // The override is taken exactly, so a failing test backend fails default creation too.
    TestBackend::instance().setCreateResult(Result::AccessDenied);
    std::unique_ptr<Context> failed;
    EXPECT_EQ(Context::create(failed), Result::AccessDenied);

    // The test backend would still answer AccessDenied, so this success shows that the second
    // override replaced the first instead of adding to it.
    setDefaultBackendOrderOverride({Backend::Null});
    ASSERT_EQ(Context::create(context), Result::Success);
    EXPECT_EQ(context->backend(), Backend::Null);
}

TEST_F(ContextTest, DevicesAreListedInBackendOrderWithNameIds)
{
    auto context = testContext();
    std::vector<Device> capture;
    ASSERT_EQ(context->devices(Direction::Capture, capture), Result::Success);
    ASSERT_EQ(capture.size(), 2u);
    // Device lists its fields in another order than the scripted entry: id, name, default flag,
    // channels, rate.
    EXPECT_EQ(capture[0], (Device{deviceIdForName("Built-in Mic"), "Built-in Mic", false, 2, 44100}));
    EXPECT_EQ(capture[1], (Device{deviceIdForName("USB Interface"), "USB Interface", true, 6, 48000}));

    // Enumerated afresh: a change of the backend's list shows at the next call.
    TestBackend::instance().setDevices(Direction::Capture, {{"Headset", 1, 16000, true}});
    ASSERT_EQ(context->devices(Direction::Capture, capture), Result::Success);
    // One entry, not three: the call replaces what the vector held.
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture[0].name, "Headset");

    TestBackend::instance().setEnumerationResult(Result::Unavailable);
    EXPECT_EQ(context->devices(Direction::Capture, capture), Result::Unavailable);
}

// The longest names still give ids whose text fits every fixed buffer and selects the device.
TEST_F(ContextTest, ThreeHundredByteNameGetsAnIdTextThatSelectsItAgain)
{
    std::string name;
    // Each round adds 12 bytes, four two-byte letters and four ASCII characters, so 25 rounds make
    // 300. The literal is split because a hex escape would swallow a following c or d as another
    // digit.
    for (int i = 0; i < 25; ++i)
        name += "\xc3\x9cn\xc3\xaf" "c\xc3\xb8" "d\xc3\xa9-";
    ASSERT_EQ(name.size(), 300u);
    // The long-named device is not the default, so falling back to the default would be caught by
    // the name check at the end.
    TestBackend::instance().setDevices(Direction::Capture, {{"Built-in Mic", 2, 44100, true}, {name, 2, 48000, false}});
    auto context = testContext();
    std::vector<Device> capture;
    ASSERT_EQ(context->devices(Direction::Capture, capture), Result::Success);
    ASSERT_EQ(capture.size(), 2u);
    EXPECT_EQ(capture[1].name, name);
    const std::string text = idToText(capture[1].id);
    // Shorter than the 300-byte name, so the text cannot simply repeat it, yet it must still lead
    // back to the same device.
    EXPECT_EQ(text.size(), 262u);

    StreamConfig config = recorder.config(StreamKind::Capture);
    config.captureId = parseIdText(text);
    ASSERT_TRUE(config.captureId);
    std::unique_ptr<Stream> stream;
    ASSERT_EQ(context->open(config, stream), Result::Success);
    EXPECT_EQ(stream->info().captureDevice.name, name);
}

TEST_F(ContextTest, MalformedConfigsAreRefused)
{
    auto context = testContext();
    struct Case {
        const char* what;
        void (*change)(StreamConfig&);
    };
    // Each case spoils one aspect of a duplex configuration, which uses both directions, so both
    // channel counts are checked. The period can be given in milliseconds or in frames, so the
    // case without one clears both.
    const Case cases[] = {
        {"capture channels 0", [](StreamConfig& c) { c.captureChannels = 0; }},
        {"capture channels 33", [](StreamConfig& c) { c.captureChannels = 33; }},
        {"playback channels 0 on duplex", [](StreamConfig& c) { c.playbackChannels = 0; }},
        {"playback channels 33 on duplex", [](StreamConfig& c) { c.playbackChannels = 33; }},
        {"no period", [](StreamConfig& c) { c.periodMs = 0; c.periodFrames = 0; }},
        {"negative period", [](StreamConfig& c) { c.periodFrames = -480; }},
        {"no data callback", [](StreamConfig& c) { c.onData = nullptr; }},
        {"negative rate", [](StreamConfig& c) { c.sampleRate = -1; }},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, as all of them share the same expectations.
        SCOPED_TRACE(c.what);
        StreamConfig config = recorder.config(StreamKind::Duplex);
        c.change(config);
        std::unique_ptr<Stream> stream;
        EXPECT_EQ(context->open(config, stream), Result::Error);
        EXPECT_EQ(stream, nullptr);
    }
    // A direction the kind does not use is not checked.
    StreamConfig playback = recorder.config(StreamKind::Playback);
    // The same value is refused in the duplex cases above.
    playback.captureChannels = 0;
    std::unique_ptr<Stream> stream;
    EXPECT_EQ(context->open(playback, stream), Result::Success);
}

TEST_F(ContextTest, OpenResolvesDevicesOrAnswersWhyNot)
{
    auto context = testContext();
    // An absent id asks for the default device and a rate of 0 leaves the rate to the device. The
    // expected names matter only for cases that succeed; a direction that is not used has an empty
    // name.
    struct Case {
        const char* what;
        StreamKind kind;
        std::optional<DeviceId> captureId;
        std::optional<DeviceId> playbackId;
        int captureChannels;
        int rate;
        Result expected;
        const char* captureName;
        const char* playbackName;
    };
    // An id unknown in both directions answers NoDevice, while one that exists only in the other
    // direction answers DeviceTypeNotSupported. Three channels are refused on the two-channel
    // microphone, but one channel is accepted on the six-channel interface.
    const Case cases[] = {
        {"defaults", StreamKind::Duplex, {}, {}, 1, 0, Result::Success, "USB Interface", "Speakers"},
        {"listed ids", StreamKind::Duplex, deviceIdForName("Built-in Mic"), deviceIdForName("USB Interface"), 2, 0,
         Result::Success, "Built-in Mic", "USB Interface"},
        {"unlisted id", StreamKind::Capture, deviceIdForName("Unplugged"), {}, 1, 0, Result::NoDevice, "", ""},
        {"capture id used for playback", StreamKind::Playback, {}, deviceIdForName("Built-in Mic"), 1, 0,
         Result::DeviceTypeNotSupported, "", ""},
        {"more channels than the device has", StreamKind::Capture, deviceIdForName("Built-in Mic"), {}, 3, 0,
         Result::FormatNotSupported, "", ""},
        {"explicit rate", StreamKind::Capture, {}, {}, 6, 22050, Result::Success, "USB Interface", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamConfig config = recorder.config(c.kind, c.captureChannels);
        config.captureId = c.captureId;
        config.playbackId = c.playbackId;
        config.sampleRate = c.rate;
        std::unique_ptr<Stream> stream;
        // Has to be an assertion, because the lines below dereference the stream when success was
        // expected.
        ASSERT_EQ(context->open(config, stream), c.expected);
        if (c.expected != Result::Success)
            continue;
        EXPECT_EQ(stream->info().captureDevice.name, c.captureName);
        EXPECT_EQ(stream->info().playbackDevice.name, c.playbackName);
    }
}

TEST_F(ContextTest, OpenTakesTheRateAndPeriodOfTheDevice)
{
    auto context = testContext();
    StreamConfig config = recorder.config(StreamKind::Capture);
    config.captureId = deviceIdForName("Built-in Mic");
    std::unique_ptr<Stream> stream;
    ASSERT_EQ(context->open(config, stream), Result::Success);
    EXPECT_EQ(stream->sampleRate(), 44100);
    // The period follows the device's own rate: 44100 frames a second for 10 ms is 441 frames.
    EXPECT_EQ(stream->framesPerPeriod(), 441); // 10 ms
    EXPECT_EQ(stream->deviceChannels(), 2);

    StreamConfig playback = recorder.config(StreamKind::Playback);
    // With the milliseconds cleared, the frame count alone decides the period. At 48000 Hz four
    // such periods last about 85.3 ms.
    playback.periodMs = 0;
    playback.periodFrames = 1024;
    // Opens into the pointer that still holds the capture stream, so the checks below would fail
    // if that one were kept.
    ASSERT_EQ(context->open(playback, stream), Result::Success);
    EXPECT_EQ(stream->sampleRate(), 48000);
    EXPECT_EQ(stream->framesPerPeriod(), 1024);
    // What the layer asks the server to hold: 4 periods of 1024 frames.
    EXPECT_NEAR(stream->outputLatencyMs(), 4 * 1024 * 1000.0 / 48000, 1e-9);
}

TEST_F(ContextTest, ScriptedFailuresAreAnsweredOnce)
{
    auto context = testContext();
    const StreamConfig config = recorder.config(StreamKind::Capture);
    std::unique_ptr<Stream> stream;
    TestBackend::instance().failNextOpen(Result::Busy);
    EXPECT_EQ(context->open(config, stream), Result::Busy);
    EXPECT_EQ(stream, nullptr);
    // Succeeds without resetting the backend, which shows that the scripted failure was used up by
    // one call.
    ASSERT_EQ(context->open(config, stream), Result::Success);

    TestBackend::instance().failNextStart(Result::AccessDenied);
    EXPECT_EQ(stream->start(), Result::AccessDenied);
    EXPECT_FALSE(TestBackend::instance().lastStream().isRunning());
    // A failed start leaves the stream usable, so the same object can be started again without
    // being reopened.
    EXPECT_EQ(stream->start(), Result::Success);
    EXPECT_TRUE(TestBackend::instance().lastStream().isRunning());
}
