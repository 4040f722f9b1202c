// The tuner engine through its exports on the scripted test backend, with the worker rounds run by
// the test: opening and failing, the published reading, restarts after device notifications, and
// the ring's overrun.

#include "support/tuner_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace native_test;
using audio_io::Direction;
using audio_io::Notification;
using audio_io::Result;

namespace {

// Each test begins with an idle engine made from the default configuration. No background thread
// is relied on: a test injects events or audio and then runs the worker's round itself, which
// makes the order of events and the status counts exact.
class TunerEngineTest : public TunerOnTestBackend {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the engine is created on the test backend that it
        // provides.
        TunerOnTestBackend::SetUp();
        ASSERT_EQ(tn_engine_create(nullptr), 0);
    }

    // For tests that expect a reading to exist. EXPECT is used because ASSERT cannot return from a
    // function with a result; if there is no reading, the failure is recorded and a zeroed record
    // is returned.
    static TnReading latest()
    {
        TnReading r{};
        EXPECT_EQ(tn_engine_get_reading(&r), 1);
        return r;
    }
};

TEST_F(TunerEngineTest, MadeEngineIsIdleWithNothingOpen)
{
    const TnStatus s = tunerStatus();
    // Creation itself counts as the first status change, so later expectations in this file build
    // on 1, not 0.
    EXPECT_EQ(s.changeSeq, 1);
    EXPECT_EQ(s.lifecycle, 0);
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(s.sampleRate, 0);
    EXPECT_TRUE(testBackend().streams().empty());
    // Having no reading is answered with 0, which is distinct from the negative error codes.
    TnReading r{};
    EXPECT_EQ(tn_engine_get_reading(&r), 0);
}

TEST_F(TunerEngineTest, StartOpensMonoCaptureAtTheDeviceRateAndReportsIt)
{
    ASSERT_EQ(tn_engine_start(listedId(0).c_str()), 0);
    // The stream object is a handle onto the backend's stream: this copy later reports closed,
    // after the engine has switched devices.
    const audio_io::testing::TestStream stream = testBackend().lastStream();
    EXPECT_TRUE(stream.isRunning());
    EXPECT_EQ(stream.config().captureChannels, 1);
    // A rate of 0 leaves the choice to the device. The real rate then shows up in the status,
    // 48000 here and 44100 after the switch.
    EXPECT_EQ(stream.config().sampleRate, 0);
    EXPECT_EQ(stream.framesPerPeriod(), 480) << "10 ms at 48 kHz";
    TnStatus s = tunerStatus();
    EXPECT_EQ(s.changeSeq, 2);
    EXPECT_EQ(s.lifecycle, 1);
    EXPECT_EQ(s.sampleRate, 48000);
    EXPECT_EQ(s.deviceValue, 1);
    EXPECT_EQ(s.usedDefaultDevice, 0);

    // Starting while running switches devices; the stereo device reports its native channels.
    ASSERT_EQ(tn_engine_start(listedId(1).c_str()), 0);
    EXPECT_TRUE(stream.isClosed());
    s = tunerStatus();
    // A switch publishes one change only. The closing of the old stream is not reported as a
    // separate stopped state, so the count goes from 2 to 3.
    EXPECT_EQ(s.changeSeq, 3);
    EXPECT_EQ(s.sampleRate, 44100);
    EXPECT_EQ(s.deviceValue, 2);
    // The request stays at one channel while the device's native two channels are reported as
    // deviceValue.
    EXPECT_EQ(testBackend().lastStream().nativeCaptureChannels(), 2);
}

TEST_F(TunerEngineTest, ReadingsOfA440HzTone)
{
    ASSERT_EQ(tn_engine_start(nullptr), 0); // Line In: 44100 Hz, stereo
    TnReading r{};
    // One sample short of a window, then one more: this pins the window at exactly 2048 samples.
    play(sine(440, 0.5, 44100, 2047, 2));
    EXPECT_EQ(tn_engine_get_reading(&r), 0) << "no window of 2048 samples yet";
    play(sine(440, 0.5, 44100, 1, 2));
    r = latest();
    EXPECT_EQ(r.sequence, 1);
    // The timestamp is the audio position at the end of the window: 2048 / 44100 s is 46439.9 µs,
    // cut to 46439.
    EXPECT_EQ(r.timestampUs, 46439);

    play(sine(440, 0.5, 44100, 44100, 2));
    r = latest();
    EXPECT_EQ(r.midiNote, 69);
    EXPECT_EQ(r.octave, 4);
    EXPECT_DOUBLE_EQ(r.referenceHz, 440);
    EXPECT_NEAR(r.frequencyHz, 440, 0.5);
    EXPECT_EQ(r.signalState, 3);
    // After the first window 44100 more samples arrive. A hop of half a window, 1024 samples,
    // would make 43 further readings, so 40 leaves some slack.
    EXPECT_GT(r.sequence, 40);

    // Polling again without new audio hands out the same reading.
    const TnReading again = latest();
    // Comparing raw bytes covers every field at once and any gaps between them, so the stored
    // record has to be handed out unchanged.
    EXPECT_EQ(std::memcmp(&r, &again, sizeof r), 0);
}

// A start must hide the old device's reading, or the caller would take it for a measurement from
// the new one. Stopping does not hide it; only the next start does.
TEST_F(TunerEngineTest, AReadingFromBeforeAStartIsNeverAnsweredAgain)
{
    ASSERT_EQ(tn_engine_start(nullptr), 0);
    play(sine(440, 0.5, 44100, 8192, 2));
    const TnReading before = latest();
    ASSERT_GT(before.sequence, 1);

    // A stop keeps the last reading.
    ASSERT_EQ(tn_engine_stop(), 0);
    EXPECT_EQ(latest().sequence, before.sequence);

    ASSERT_EQ(tn_engine_start(nullptr), 0);
    TnReading r{};
    // The value -7 cannot come from the tracker, so finding it again proves that the call wrote
    // nothing.
    r.sequence = -7;
    EXPECT_EQ(tn_engine_get_reading(&r), 0);
    EXPECT_EQ(r.sequence, -7) << "the record is left alone";
    play(sine(440, 0.5, 44100, 1000, 2));
    EXPECT_EQ(tn_engine_get_reading(&r), 0);
    // 1000 + 1048 samples make exactly one window. A reading before this point would mean that
    // some of the 8192 samples from before the stop were still being counted.
    play(sine(440, 0.5, 44100, 1048, 2));
    EXPECT_EQ(latest().sequence, 1) << "the tracker restarted with the device";
}

TEST_F(TunerEngineTest, ConfigurationReachesTheTrackerChecked)
{
    // Null is refused here, although creating an engine with null is the way to ask for the
    // defaults.
    EXPECT_EQ(tn_engine_configure(nullptr), -3);
    ASSERT_EQ(tn_engine_start(nullptr), 0);
    const TnConfig target{440, 55, 1200, 5, 64, 0};
    ASSERT_EQ(tn_engine_configure(&target), 0);
    play(sine(440, 0.5, 44100, 4096, 2));
    TnReading r = latest();
    EXPECT_EQ(r.midiNote, 64);
    EXPECT_NEAR(r.referenceHz, 329.63, 0.01);
    // Note 64 lies five semitones below 69, so its reference is 440 × 2^(-5/12) = 329.63 Hz and a
    // 440 Hz tone reads 500 cents sharp.
    EXPECT_NEAR(r.cents, 500, 1);

    // targetMidiNote 128 is out of range: back to chromatic, without a reset of the sequence.
    const TnConfig outOfRange{440, 55, 1200, 5, 128, 0};
    ASSERT_EQ(tn_engine_configure(&outOfRange), 0);
    // The sequence is kept to show that configuring a running engine lets the count go on. Only a
    // device start or an overrun begins it again at 1.
    const std::int64_t sequence = r.sequence;
    play(sine(440, 0.5, 44100, 8192, 2));
    r = latest();
    EXPECT_EQ(r.midiNote, 69);
    EXPECT_GT(r.sequence, sequence);
}

// Several backend results share one code, for example Busy, Unavailable and NotStarted all become
// -12. The status therefore also carries the raw result, so the exact cause is not lost.
TEST_F(TunerEngineTest, FailedOpensAndStartsAnswerTheMappedCodeAndCloseTheDevice)
{
    struct Case {
        const char* what;
        bool atStart; // else at open
        Result result;
        int code;
    };
    const Case cases[] = {
        {"open: access denied", false, Result::AccessDenied, -13},
        {"open: no device", false, Result::NoDevice, -11},
        {"open: busy", false, Result::Busy, -12},
        {"open: format", false, Result::FormatNotSupported, -14},
        {"open: invalid data", false, Result::InvalidData, -14},
        {"open: other", false, Result::Error, -15},
        {"start: unavailable", true, Result::Unavailable, -12},
        {"start: not started", true, Result::NotStarted, -12},
        {"start: access denied", true, Result::AccessDenied, -13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t streamsBefore = testBackend().streams().size();
        // Each pass compares with the count before it, since the same engine goes through all the
        // failures one after another.
        const std::int64_t seqBefore = tunerStatus().changeSeq;
        if (c.atStart)
            testBackend().failNextStart(c.result);
        else
            testBackend().failNextOpen(c.result);
        EXPECT_EQ(tn_engine_start(nullptr), c.code);
        const TnStatus s = tunerStatus();
        EXPECT_EQ(s.lifecycle, 3);
        EXPECT_EQ(s.code, c.code);
        EXPECT_EQ(s.backendResult, static_cast<int>(c.result));
        EXPECT_EQ(s.changeSeq, seqBefore + 1);
        const auto streams = testBackend().streams();
        // A failed open leaves no stream behind, while a failed start happens on a stream that was
        // already opened. That stream must still be closed, which the loop below checks.
        EXPECT_EQ(streams.size(), streamsBefore + (c.atStart ? 1 : 0));
        for (const auto& stream : streams)
            EXPECT_TRUE(stream.isClosed());
    }
    // A later successful start clears the failure.
    ASSERT_EQ(tn_engine_start(nullptr), 0);
    // Success wipes both the code and the raw result; a stop does not, as the next test shows.
    EXPECT_EQ(tunerStatus().code, 0);
    EXPECT_EQ(tunerStatus().backendResult, 0);
}

TEST_F(TunerEngineTest, StopTwiceCountsTwiceAndKeepsTheLastFailure)
{
    ASSERT_EQ(tn_engine_start(nullptr), 0);
    // The second start fails while the first device is running, so the failure record still shows
    // that device's 44100 Hz.
    testBackend().failNextOpen(Result::AccessDenied);
    ASSERT_EQ(tn_engine_start(nullptr), -13);
    const TnStatus failed = tunerStatus();
    ASSERT_EQ(failed.sampleRate, 44100) << "a failure record leaves the rate";

    EXPECT_EQ(tn_engine_stop(), 0);
    EXPECT_EQ(tn_engine_stop(), 0);
    const TnStatus s = tunerStatus();
    // A stop is published even when the engine is already stopped, so each call adds one to the
    // count.
    EXPECT_EQ(s.changeSeq, failed.changeSeq + 2);
    EXPECT_EQ(s.lifecycle, 0);
    // The failure outlives the stop, so lifecycle 0 can appear together with a nonzero code.
    // Readers of the status must look at lifecycle to learn whether the engine is in error.
    EXPECT_EQ(s.code, -13);
    EXPECT_EQ(s.backendResult, -6);
    EXPECT_EQ(s.sampleRate, 0);
    EXPECT_EQ(s.deviceValue, 0);
    // Stopping resets the device fields to their idle values, and for this flag the idle value is
    // 1.
    EXPECT_EQ(s.usedDefaultDevice, 1);
}

// A notification takes effect only in the next worker round. Three kinds lead to a reopening; the
// others must leave the stream, the status and the count untouched, or a device's own start notice
// would cause endless restarts.
TEST_F(TunerEngineTest, LostReroutedOrResumedDevicesAreRestartedOnTheStoredId)
{
    struct Case {
        Notification kind;
        bool restarts;
    };
    const Case cases[] = {
        {Notification::Stopped, true},           {Notification::Rerouted, true},
        {Notification::InterruptionEnded, true}, {Notification::Started, false},
        {Notification::InterruptionBegan, false}, {Notification::Unlocked, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(audio_io::notificationName(c.kind));
        ASSERT_EQ(tn_engine_start(listedId(0).c_str()), 0);
        audio_io::testing::TestStream first = testBackend().lastStream();
        const std::int64_t seq = tunerStatus().changeSeq;
        first.inject(c.kind);
        engine().workerRound();
        const TnStatus s = tunerStatus();
        EXPECT_EQ(s.lifecycle, 1);
        if (!c.restarts) {
            EXPECT_EQ(s.changeSeq, seq);
            EXPECT_TRUE(first.isRunning());
            continue;
        }
        // The intermediate state is published too, so a restart costs two changes where a start by
        // the caller costs one.
        EXPECT_EQ(s.changeSeq, seq + 2) << "restarting, then running";
        EXPECT_TRUE(first.isClosed());
        audio_io::testing::TestStream second = testBackend().lastStream();
        EXPECT_TRUE(second.isRunning());
        // Line In is the default device, so this flag and the 48000 Hz rate both show that the
        // stored id was used.
        EXPECT_EQ(s.usedDefaultDevice, 0);
        EXPECT_EQ(s.sampleRate, 48000) << "the USB Mic again";
    }
}

TEST_F(TunerEngineTest, RestartFallsBackToTheDefaultDevice)
{
    const std::string usbMic = listedId(0);
    // The stored device is gone: its id is not found, so the first reopening takes the default.
    ASSERT_EQ(tn_engine_start(usbMic.c_str()), 0);
    // The list changes before the notification is injected, so the worker meets the missing device
    // when it reopens.
    testBackend().setDevices(Direction::Capture, {{"Line In", 2, 44100, true}});
    std::int64_t seq = tunerStatus().changeSeq;
    testBackend().lastStream().inject(Notification::Stopped);
    engine().workerRound();
    TnStatus s = tunerStatus();
    EXPECT_EQ(s.lifecycle, 1);
    EXPECT_EQ(s.changeSeq, seq + 2);
    EXPECT_EQ(s.usedDefaultDevice, 1);
    EXPECT_EQ(s.sampleRate, 44100);

    // The stored id stays: once the device is back, the next restart takes it again, and when that
    // open fails the default is tried once more.
    testBackend().setDevices(Direction::Capture, {{"USB Mic", 1, 48000, false}, {"Line In", 2, 44100, true}});
    seq = tunerStatus().changeSeq;
    testBackend().lastStream().inject(Notification::Rerouted);
    // Only the next open fails. The attempt on the USB Mic uses up the failure, and the attempt on
    // the default then succeeds.
    testBackend().failNextOpen(Result::Busy);
    engine().workerRound();
    s = tunerStatus();
    EXPECT_EQ(s.lifecycle, 1);
    EXPECT_EQ(s.changeSeq, seq + 3) << "restarting, the failed reopening, then running";
    EXPECT_EQ(s.usedDefaultDevice, 1);
    // The failure in between is visible in the count but not in the final status, because the
    // successful reopening cleared it.
    EXPECT_EQ(s.code, 0);

    seq = tunerStatus().changeSeq;
    testBackend().lastStream().inject(Notification::Rerouted);
    engine().workerRound();
    // Two restarts on the default have passed by now, yet the USB Mic is taken again: falling back
    // never overwrites the stored id.
    EXPECT_EQ(tunerStatus().usedDefaultDevice, 0);
    EXPECT_EQ(tunerStatus().changeSeq, seq + 2);
}

TEST_F(TunerEngineTest, WhenBothReopeningsFailTheEngineRestsInError)
{
    ASSERT_EQ(tn_engine_start(nullptr), 0);
    const std::int64_t seq = tunerStatus().changeSeq;
    // A failing enumeration hits every attempt, unlike failNextOpen, which would spoil only the
    // first one and let the fallback succeed.
    testBackend().setEnumerationResult(Result::Busy); // every open fails
    testBackend().lastStream().inject(Notification::Stopped);
    engine().workerRound();
    TnStatus s = tunerStatus();
    EXPECT_EQ(s.lifecycle, 3);
    EXPECT_EQ(s.code, -12);
    EXPECT_EQ(s.backendResult, -19);
    // The three changes are the restarting state and one failure for each of the two attempts.
    EXPECT_EQ(s.changeSeq, seq + 3);

    // No further attempt, even once the devices answer again.
    testBackend().setEnumerationResult(Result::Success);
    // Both counts are needed: the status shows that nothing was published, the stream count that
    // nothing was opened silently.
    const std::size_t streams = testBackend().streams().size();
    for (int i = 0; i < 3; ++i)
        engine().workerRound();
    EXPECT_EQ(tunerStatus().changeSeq, s.changeSeq);
    EXPECT_EQ(testBackend().streams().size(), streams);
    ASSERT_EQ(tn_engine_start(nullptr), 0) << "the application's next start recovers";
    EXPECT_EQ(tunerStatus().lifecycle, 1);
}

// The notification belongs to a stream that the caller has since closed. If the late round acted
// on it, the microphone would open again after an explicit stop.
TEST_F(TunerEngineTest, ANotificationSeenOnlyAfterAStopRestartsNothing)
{
    ASSERT_EQ(tn_engine_start(nullptr), 0);
    testBackend().lastStream().inject(Notification::Stopped); // the worker has not looked yet
    ASSERT_EQ(tn_engine_stop(), 0);
    const TnStatus stopped = tunerStatus();
    const std::size_t streams = testBackend().streams().size();
    engine().workerRound();
    EXPECT_EQ(tunerStatus().changeSeq, stopped.changeSeq);
    EXPECT_EQ(tunerStatus().lifecycle, 0);
    EXPECT_EQ(testBackend().streams().size(), streams);
}

TEST_F(TunerEngineTest, AnOverrunDropsWholeBlocksAndRestartsTheAnalysis)
{
    // At 384 kHz the tracker decimates by 8; with minHz 40 a window is 4096 analysis samples, i.e.
    // 32768 device samples (the whole ring), and the hop is 16384 device samples.
    testBackend().setDevices(Direction::Capture, {{"Fast Mic", 1, 384000, true}});
    // The configuration is set before the start, so the first window already has the larger size
    // that the sample counts below depend on.
    const TnConfig config{440, 40, 1200, 5, -1, 0};
    ASSERT_EQ(tn_engine_configure(&config), 0);
    ASSERT_EQ(tn_engine_start(nullptr), 0);
    audio_io::testing::TestStream stream = testBackend().lastStream();
    ASSERT_EQ(stream.framesPerPeriod(), 3840);
    // 49152 samples are one window of 32768 plus one hop of 16384, hence two readings. This is
    // more than the ring holds, so play has to let the worker run in between.
    play(sine(440, 0.5, 384000, 49152));
    ASSERT_EQ(latest().sequence, 2);

    // The worker is held: 8 periods fill the ring but for 2048 samples, the 9th and 10th are dropped.
    const std::vector<float> tone = sine(440, 0.5, 384000, 10 * 3840);
    // The stream is run directly, without worker rounds. Eight periods of 3840 are 30720 samples,
    // and the 2048 places left cannot take a ninth, so it is dropped whole instead of being split.
    // The callback still reports all 38400 frames as consumed.
    EXPECT_EQ(stream.run(10 * 3840, tone), 10u * 3840);
    engine().workerRound();
    EXPECT_EQ(latest().sequence, 2) << "30720 samples after the reset make no window";

    // 30720 + 8192 = 38912 samples, enough for one window but short of the 49152 that a second
    // reading needs.
    play(sine(440, 0.5, 384000, 8192));
    const TnReading r = latest();
    EXPECT_EQ(r.sequence, 1) << "the analysis started afresh after the gap";
    // The clock restarts with the analysis as well: 32768 / 384000 s is 85333 µs, measured from
    // the first sample after the gap.
    EXPECT_EQ(r.timestampUs, 85333);
}

} // namespace
