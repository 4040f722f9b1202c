/*
 * Runs the fallback tuner engine over a fake microphone, from generated sine samples to the
 * readings and statuses its listeners receive. Samples delivered to the capture pass through the
 * engine, which queues its events, so a test must drain the event loop before looking at what
 * arrived. Closing the device waits on the manual clock, so any step that closes it must have the
 * clock advanced before it is awaited. The last test checks that the factory falls back to this
 * engine when the native library cannot be loaded.
 */
#include "features/tuner/fallback_tuner_engine.h"

#include "features/tuner/create_tuner_engine.h"
#include "platform/native_library.h"

#include "capture_fixture.h"
#include "support/console_capture.h"

#include <QCoreApplication>

#include <numbers>

namespace {

// Reference 440 Hz, 5 cents of tolerance and no locked note (-1); only the range varies.
TunerEngineConfig rangeOf(double minHz, double maxHz) { return {440.0, minHz, maxHz, 5.0, -1}; }

class FallbackEngineTest : public CaptureTest
{
protected:
    void SetUp() override
    {
        // The base goes first: it installs the manual clock and the two inputs that the engine
        // works with.
        CaptureTest::SetUp();
        QObject::connect(&engine, &TunerAudioEngine::readings, [this](const TunerReadingData& r) { readings.push_back(r); });
        QObject::connect(&engine, &TunerAudioEngine::statusEvents, [this](const TunerEngineStatus& s) { statuses.push_back(s); });
    }
    void TearDown() override
    {
        // Dispose begins first and arms the delayed close, then the clock moves past the delay.
        // Awaiting before the advance would wait on a clock that nobody moves. The base class
        // removes the clock, so it comes last.
        auto disposing = engine.dispose();
        clock.advance(CaptureDeviceShare::kCloseDelayMs);
        await(std::move(disposing));
        CaptureTest::TearDown();
    }

    // Lets the engine's queued events reach the listeners.
    void drain() { QCoreApplication::processEvents(); }

    // A 440 Hz tone of count samples, continuing the tone delivered so far.
    void play(int count, double hz = 440.0)
    {
        // Starting at m_played keeps the phase unbroken from block to block; a jump would disturb
        // the measured pitch.
        capture->deliver(floats(sineBlock(hz, 0.5, count, m_played)));
        m_played += count;
        drain();
    }

    FallbackTunerEngine engine{capture, prefs};
    std::vector<TunerReadingData> readings;
    std::vector<TunerEngineStatus> statuses;
    int m_played = 0;
};

// The last field tells whether the default device is in use, which is the sole difference between
// the two running statuses.
const TunerEngineStatus kRunningDefault{TunerEngineLifecycle::running, TunerEngineError::none, 1, true};
const TunerEngineStatus kRunningChosen{TunerEngineLifecycle::running, TunerEngineError::none, 1, false};
const TunerEngineStatus kNoAudio{TunerEngineLifecycle::error, TunerEngineError::deviceUnavailable, 0, true};

} // namespace

TEST_F(FallbackEngineTest, TheRangeChoosesFrameAndHop)
{
    struct Case {
        double minHz;
        double maxHz;
        int samplesForFirstReading;
        qint64 firstTimestampUs;
    };
    // A period of 26 Hz takes about 1696 samples, so 2048 would hold barely one and the longer
    // frame is chosen. At 50 Hz a period is 882 samples and 2048 holds two. The timestamps show a
    // hop of half a frame: 1024 samples are 23220 µs, 2048 are 46440 µs.
    const Case cases[] = {{55, 1200, 2048, 23220}, {26, 500, 4096, 46440}, {50, 900, 2048, 23220}};
    for (const auto& [minHz, maxHz, samples, timestamp] : cases) {
        SCOPED_TRACE(minHz);
        FallbackTunerEngine fresh(capture, prefs);
        std::vector<TunerReadingData> heard;
        QObject::connect(&fresh, &TunerAudioEngine::readings, [&](const TunerReadingData& r) { heard.push_back(r); });
        await(fresh.start(rangeOf(minHz, maxHz)));
        // One sample short of a frame must give nothing; the single sample delivered next
        // completes it.
        capture->deliver(floats(sineBlock(110, 0.5, samples - 1, 0)));
        drain();
        EXPECT_TRUE(heard.empty());
        capture->deliver(floats(sineBlock(110, 0.5, 1, samples - 1)));
        drain();
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].sequence, 1);
        EXPECT_EQ(heard[0].timestampUs, timestamp);
        // The cases share one capture, so each engine has to let go of it before the next one
        // starts.
        settle(fresh.dispose());
    }
}

TEST_F(FallbackEngineTest, AToneBecomesItsNoteAndStartingSaysRunning)
{
    await(engine.start(rangeOf(55, 1200)));
    drain();
    EXPECT_EQ(statuses, std::vector{kRunningDefault});
    EXPECT_EQ(engine.capabilities(), TunerCapabilities{});
    // One second gives 42 overlapping frames: the first after 2048 samples, then one for each
    // further 1024.
    play(44'100);
    ASSERT_FALSE(readings.empty());
    EXPECT_EQ(readings.back().midiNote, 69);
    EXPECT_EQ(readings.back().noteName(), QStringLiteral("A"));
    EXPECT_EQ(readings.back().signalState, TunerSignalState::inTune);
    EXPECT_NEAR(readings.back().frequencyHz, 440.0, 0.05);
}

TEST_F(FallbackEngineTest, ANewReferenceRestartsTheStrobeAndKeepsTheNote)
{
    await(engine.start(rangeOf(55, 1200)));
    play(44'100);
    const TunerReadingData before = readings.back();
    await(engine.updateConfiguration({442.0, 55, 1200, 5.0, -1}));
    // One more hop completes exactly one frame, so just one smoothing step separates the two
    // readings compared below.
    play(1024);
    const TunerReadingData after = readings.back();
    EXPECT_EQ(after.midiNote, 69);
    EXPECT_NEAR(after.strobePhase, (after.frequencyHz - 442.0) * 2 * std::numbers::pi * 1024 / 44100, 1e-9);
    // Smoothed from the cents held before, not started afresh.
    const double rawCents = 1200 * std::log2(after.frequencyHz / 442.0);
    // 440 Hz lies about 7.85 cents below 442, so from roughly 0 cents one step leads to about
    // -2.98. A fresh start would show the full -7.85.
    EXPECT_NEAR(after.cents, before.cents + (rawCents - before.cents) * 0.38, 0.01);
    EXPECT_EQ(capture->count(QStringLiteral("open(-1)")), 1); // not reopened
}

TEST_F(FallbackEngineTest, ARangeChangeRebuildsTheCaptureWhileRunning)
{
    await(engine.start(rangeOf(55, 1200), QStringLiteral("legacy:1")));
    // The larger frame needs a new capture, and the old one closes only after the delay, hence
    // settle rather than await.
    settle(engine.updateConfiguration(rangeOf(26, 500)));
    EXPECT_EQ(capture->count(QStringLiteral("open(1)")), 2);
    capture->clearCalls();
    // With the old frame of 2048 samples this block would already have given readings.
    play(4095);
    EXPECT_TRUE(readings.empty());
    play(1);
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_EQ(readings[0].timestampUs, 46440);
}

TEST_F(FallbackEngineTest, LegacyIdsSelectCaptureDevicesAndOtherIdsDoNot)
{
    EXPECT_EQ(FallbackTunerEngine::legacyId(QStringLiteral("legacy:3")), 3);
    // The prefix must match in case and be followed by a number.
    for (const char* other : {"legacy:", "legacy:x", "a1b2c3", "Legacy:3"})
        EXPECT_EQ(FallbackTunerEngine::legacyId(QString::fromLatin1(other)), std::nullopt) << other;
    EXPECT_EQ(FallbackTunerEngine::legacyId(std::nullopt), std::nullopt);

    const QList<AudioInputDevice> devices = await(engine.listInputDevices());
    EXPECT_EQ(devices, (QList<AudioInputDevice>{{QStringLiteral("legacy:0"), QStringLiteral("Mic A"), false},
                                                {QStringLiteral("legacy:1"), QStringLiteral("Mic B"), true}}));

    capture->setDevices({{"A", false, 0}, {"B", true, 1}, {"C", false, 2}, {"D", false, 3}});
    await(engine.start(rangeOf(55, 1200), QStringLiteral("legacy:3")));
    EXPECT_EQ(capture->count(QStringLiteral("open(3)")), 1);
    // A native id through start keeps the device the service has.
    settle(engine.stop());
    // The service still has device 3 from the earlier start, so that one is opened a second time.
    await(engine.start(rangeOf(55, 1200), QStringLiteral("a1b2c3")));
    EXPECT_EQ(capture->count(QStringLiteral("open(3)")), 2);
    // Through selectInputDevice it is the default device.
    settle(engine.selectInputDevice(QStringLiteral("a1b2c3")));
    EXPECT_EQ(capture->count(QStringLiteral("open(-1)")), 1);
}

TEST_F(FallbackEngineTest, ChoosingADeviceWhileStoppedOnlyRecordsIt)
{
    await(engine.start(rangeOf(55, 1200)));
    settle(engine.stop());
    drain();
    statuses.clear();
    capture->clearCalls();
    await(engine.selectInputDevice(QStringLiteral("legacy:2")));
    drain();
    EXPECT_EQ(statuses, std::vector{kRunningChosen});
    // The choice is reported to listeners at once, but the capture is not touched until the next
    // start opens device 2.
    EXPECT_TRUE(capture->calls().isEmpty());
    await(engine.start(rangeOf(55, 1200)));
    EXPECT_EQ(capture->count(QStringLiteral("open(2)")), 1);
}

TEST_F(FallbackEngineTest, ACaptureThatFailsToStartLeavesTheErrorAsTheLastStatus)
{
    capture->failNextOpen(QStringLiteral("no such device"));
    // The await returns normally: this engine reports a failed open through its status and does
    // not throw.
    await(engine.start(rangeOf(55, 1200)));
    drain();
    EXPECT_EQ(statuses, std::vector{kNoAudio});
    // The crash guard refusing the stream ends the same way.
    settle(engine.stop());
    statuses.clear();
    // The stored value makes the guard refuse the stream, so this failure comes without a scripted
    // open error.
    await(prefs.setString(QString::fromLatin1(NativeStreamScar::kKey), QStringLiteral("off")));
    await(engine.start(rangeOf(55, 1200)));
    drain();
    EXPECT_EQ(statuses, std::vector{kNoAudio});
    EXPECT_FALSE(capture->isStreaming());
}

TEST_F(FallbackEngineTest, ChoosingADeviceAfterAFailedStartOpensIt)
{
    capture->failNextOpen(QStringLiteral("no such device"));
    await(engine.start(rangeOf(55, 1200)));
    drain();
    statuses.clear();
    // Unlike after a stop, the engine still counts as wanted after a failed start, so a new device
    // is opened immediately.
    await(engine.selectInputDevice(QStringLiteral("legacy:1")));
    drain();
    EXPECT_EQ(capture->count(QStringLiteral("open(1)")), 1);
    EXPECT_EQ(statuses, std::vector{kRunningChosen});
    play(2048);
    EXPECT_EQ(readings.size(), 1u);
}

TEST_F(FallbackEngineTest, DisposeEndsBothStreamsAndClosesTheDevice)
{
    bool readingsClosed = false;
    bool statusClosed = false;
    QObject::connect(&engine, &TunerAudioEngine::readingsClosed, [&] { readingsClosed = true; });
    QObject::connect(&engine, &TunerAudioEngine::statusEventsClosed, [&] { statusClosed = true; });
    await(engine.start(rangeOf(55, 1200)));
    // The device closes only after the delay, and the two closing signals are queued, so both
    // settle and drain are needed before checking.
    settle(engine.dispose());
    drain();
    EXPECT_TRUE(readingsClosed);
    EXPECT_TRUE(statusClosed);
    EXPECT_FALSE(capture->isOpen());
}

TEST(CreateTunerEngine, WithoutTheLibraryTheFallbackIsUsed)
{
    native_library::setPathOverride(QStringLiteral("/nonexistent/libpitchwell.so"));
    InMemoryPreferences prefs;
    ConsoleCapture console;
    const auto engine = createTunerEngine(std::make_shared<FakeMicrophoneRecording>(), prefs);
    // The override is process-wide, so it is cleared before the checks, where a failure could not
    // leave it set for later tests.
    native_library::setPathOverride(QString());
    EXPECT_NE(dynamic_cast<FallbackTunerEngine*>(engine.get()), nullptr);
    EXPECT_TRUE(console.taken().contains(QStringLiteral("[tuner] using the built-in fallback engine")))
        << console.taken().join("\n").toStdString();
}
