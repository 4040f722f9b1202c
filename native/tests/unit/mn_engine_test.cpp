// The metronome engine through its exports on the scripted test backend, with the watchdog rounds
// run by the test: opening, the published snapshot, device switches and restarts after a loss.

#include "mn_engine.h"
#include "support/click_test_support.h"
#include "support/tuner_test_support.h"

#include <gtest/gtest.h>

using audio_io::Direction;
using audio_io::Notification;
using audio_io::Result;
using native_test::testBackend;

namespace {

// Drives the exported mn_ functions against a scripted backend, so that opening, losing and
// switching devices happen on demand and without hardware. Control calls go in through the
// exports, play() runs the audio callback on the newest stream, and the results come back as
// samples, a snapshot written by the callback or a status record. The watchdog is in manual mode,
// so a lost stream is reopened only when a test calls watchdogRound(). The engine, the backend and
// the overrides are global, which is why the fixture sets them up and restores them around each
// test.
class MetronomeEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testBackend().reset();
        audio_io::setDefaultBackendOrderOverride({audio_io::Backend::Custom});
        pitchwell::setManualMetronomeWatchdogForTesting(true);
        // The two devices differ in sample rate, so the tests can tell from 48000 or 44100 alone
        // which one is open.
        testBackend().setDevices(Direction::Playback,
                                 {{"Speakers", 2, 48000, true}, {"USB Out", 2, 44100, false}});
        ASSERT_EQ(mn_create(), 0);
    }

    void TearDown() override
    {
        // The engine goes first, while the test backend is still the one in use. The result is not
        // checked, because a test may already have destroyed the engine and the answer is then -2.
        mn_destroy();
        pitchwell::setManualMetronomeWatchdogForTesting(false);
        audio_io::setDefaultBackendOrderOverride({});
        testBackend().reset();
    }

    // Only usable between mn_create and mn_destroy, since the pointer is dereferenced unchecked.
    static pitchwell::MnEngine& engine() { return *pitchwell::metronomeEngineForTesting(); }

    // Refreshes the list before reading from it, then returns the id as a std::string, because the
    // record that holds the characters ends with this function.
    static std::string listedId(int index)
    {
        EXPECT_GT(mn_refresh_devices(), index);
        MnDevice d{};
        EXPECT_EQ(mn_get_device(index, &d), 1);
        return d.idHex;
    }

    static MnStatus status()
    {
        MnStatus s{};
        EXPECT_EQ(mn_get_status(&s), 0);
        return s;
    }

    static MnSnapshot snapshot()
    {
        MnSnapshot s{};
        EXPECT_EQ(mn_get_snapshot(&s), 1);
        return s;
    }

    // Asks for the newest stream on each call, so after a device switch or a reopening the frames
    // run on the replacement and not on the closed stream.
    static std::vector<float> play(std::size_t frames)
    {
        std::vector<float> out;
        testBackend().lastStream().run(frames, {}, &out);
        return out;
    }
};

TEST_F(MetronomeEngineTest, SnapshotAppearsWithTheFirstCallback)
{
    MnSnapshot s{};
    EXPECT_EQ(mn_get_snapshot(&s), 0);
    const MnConfig config = clicktest::baseConfig();
    ASSERT_EQ(mn_start(&config, nullptr), 0);
    const auto stream = testBackend().lastStream();
    EXPECT_EQ(stream.config().kind, audio_io::StreamKind::Playback);
    EXPECT_EQ(stream.config().playbackChannels, 2);
    // Rate 0 in the request leaves the choice to the device; the snapshot below then reports the
    // 48000 of the default one.
    EXPECT_EQ(stream.config().sampleRate, 0);
    EXPECT_EQ(stream.framesPerPeriod(), 288) << "6 ms at 48 kHz";
    // Exactly one period, hence one callback and sequence 1.
    const std::vector<float> out = play(288);
    s = snapshot();
    EXPECT_EQ(s.sequence, 1);
    EXPECT_EQ(s.startCount, 1);
    EXPECT_EQ(s.signal, 2);
    EXPECT_EQ(s.sampleRate, 48000);
    EXPECT_NE(std::count(out.begin(), out.end(), 0.0f), static_cast<std::ptrdiff_t>(out.size())) << "the first click";
}

TEST_F(MetronomeEngineTest, UnknownOrMalformedIdsOpenTheDefaultDevice)
{
    for (const char* id : {"", "zz", "0011"}) {
        ASSERT_EQ(mn_select_device(id), 0) << id;
        const MnStatus s = status();
        EXPECT_EQ(s.lifecycle, 1);
        EXPECT_EQ(s.usedDefaultDevice, 1) << id;
        EXPECT_EQ(s.deviceValue, 2);
        EXPECT_EQ(s.sampleRate, 48000);
    }
    ASSERT_EQ(mn_select_device(listedId(1).c_str()), 0);
    EXPECT_EQ(status().usedDefaultDevice, 0);
    EXPECT_EQ(status().sampleRate, 44100);
}

TEST_F(MetronomeEngineTest, ANewIdWhileOpenIsOnlyStored)
{
    const MnConfig config = clicktest::baseConfig();
    ASSERT_EQ(mn_start(&config, listedId(1).c_str()), 0);
    // The second start succeeds but opens nothing: there is still one stream, and it still runs at
    // the 44100 of the first id.
    ASSERT_EQ(mn_start(&config, listedId(0).c_str()), 0);
    ASSERT_EQ(testBackend().streams().size(), 1u);
    EXPECT_FALSE(testBackend().lastStream().isClosed());
    EXPECT_EQ(status().sampleRate, 44100);

    // The stored id takes effect at the next opening (here: after a loss).
    testBackend().lastStream().inject(Notification::Stopped);
    engine().watchdogRound();
    EXPECT_EQ(status().sampleRate, 48000);
}

TEST_F(MetronomeEngineTest, SelectingRestartsAtBarZeroOnlyWhileRunning)
{
    MnConfig config = clicktest::baseConfig();
    config.countInBars = 2;
    ASSERT_EQ(mn_start(&config, nullptr), 0);
    play(48000);
    // Count-in bars are numbered below zero: with two of them the first is -2, and bar 0 is the
    // first regular one.
    EXPECT_EQ(snapshot().bar, -2);
    ASSERT_EQ(mn_select_device(listedId(1).c_str()), 0);
    play(288);
    MnSnapshot s = snapshot();
    EXPECT_EQ(s.startCount, 2);
    // The restart skips the count-in although the configuration still asks for two bars; otherwise
    // this would be -2 again.
    EXPECT_EQ(s.bar, 0);
    EXPECT_EQ(s.signal, 2);
    EXPECT_EQ(s.sampleRate, 44100);

    ASSERT_EQ(mn_stop(), 0);
    play(288);
    EXPECT_FALSE(testBackend().lastStream().isClosed()) << "stop keeps the device open";
    ASSERT_EQ(mn_select_device(listedId(0).c_str()), 0);
    // The switch opens a new stream after the stop, and it must stay silent: the samples are
    // exactly zero and startCount remains 2, so no restart took place.
    const std::vector<float> out = play(48000);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f), static_cast<std::ptrdiff_t>(out.size()));
    s = snapshot();
    EXPECT_EQ(s.signal, 0);
    EXPECT_EQ(s.startCount, 2);
}

TEST_F(MetronomeEngineTest, ALossIsReopenedOnceAndRestartsWithoutCountIn)
{
    MnConfig config = clicktest::baseConfig();
    config.countInBars = 1;
    ASSERT_EQ(mn_start(&config, nullptr), 0);
    play(100000);
    const std::int64_t seqBefore = status().changeSeq;
    testBackend().lastStream().inject(Notification::Stopped);
    EXPECT_EQ(status().changeSeq, seqBefore) << "the notification alone changes nothing";
    engine().watchdogRound();
    // The second round has no new notification to act on, so the stream count stays at two: the
    // original and its one replacement.
    engine().watchdogRound();
    EXPECT_EQ(testBackend().streams().size(), 2u) << "one loss, one reopening";
    const MnStatus s = status();
    EXPECT_EQ(s.lifecycle, 1);
    EXPECT_EQ(s.changeSeq, seqBefore + 2); // restarting, then running
    play(288);
    EXPECT_EQ(snapshot().startCount, 2);
    EXPECT_EQ(snapshot().bar, 0);
    EXPECT_EQ(snapshot().signal, 2);
}

TEST_F(MetronomeEngineTest, WhenBothReopeningsFailTheWatchdogWaitsForTheNextNotification)
{
    const MnConfig config = clicktest::baseConfig();
    ASSERT_EQ(mn_start(&config, listedId(1).c_str()), 0);
    // A failing enumeration defeats the attempt on the chosen device as well as the one on the
    // default, so the round ends in lifecycle 3 with the backend's result kept.
    testBackend().setEnumerationResult(Result::Busy);
    testBackend().lastStream().inject(Notification::Stopped);
    engine().watchdogRound();
    MnStatus s = status();
    EXPECT_EQ(s.lifecycle, 3);
    EXPECT_EQ(s.code, audio_io::metronomeCode(Result::Busy));
    EXPECT_EQ(s.backendResult, audio_io::toInt(Result::Busy));
    // An unchanged changeSeq shows that this round neither retried nor published a new status.
    engine().watchdogRound();
    EXPECT_EQ(status().changeSeq, s.changeSeq);

    testBackend().setEnumerationResult(Result::Success);
    // An explicit start does not depend on the watchdog and recovers as soon as the backend
    // answers again.
    ASSERT_EQ(mn_start(&config, nullptr), 0);
    EXPECT_EQ(status().lifecycle, 1);
}

TEST_F(MetronomeEngineTest, FailedOpeningsAreRecordedAndTheEngineStaysUsable)
{
    const MnConfig config = clicktest::baseConfig();
    testBackend().failNextOpen(Result::AccessDenied);
    EXPECT_EQ(mn_start(&config, nullptr), audio_io::metronomeCode(Result::AccessDenied));
    EXPECT_EQ(status().lifecycle, 3);
    EXPECT_EQ(status().backendResult, audio_io::toInt(Result::AccessDenied));
    // Here the stream does open and only its start fails, so the engine has to close it again; the
    // next start then opens a fresh one and clears the code.
    testBackend().failNextStart(Result::Unavailable);
    EXPECT_EQ(mn_start(&config, nullptr), audio_io::metronomeCode(Result::Unavailable));
    EXPECT_TRUE(testBackend().lastStream().isClosed());
    ASSERT_EQ(mn_start(&config, nullptr), 0);
    EXPECT_EQ(status().lifecycle, 1);
    EXPECT_EQ(status().code, 0);
}

TEST_F(MetronomeEngineTest, AnswersForMissingEnginesAndRecords)
{
    // SetUp has already created the engine, and a second one is refused with -1.
    EXPECT_EQ(mn_create(), -1);
    EXPECT_EQ(mn_configure(nullptr), -3);
    EXPECT_EQ(mn_start(nullptr, nullptr), -3);
    EXPECT_EQ(mn_get_snapshot(nullptr), -3);
    EXPECT_EQ(mn_get_status(nullptr), -3);
    EXPECT_EQ(mn_get_device(0, nullptr), -3);
    MnDevice d{};
    EXPECT_EQ(mn_refresh_devices(), 2);
    EXPECT_EQ(mn_get_device(2, &d), 0);
    EXPECT_EQ(mn_get_device(-1, &d), 0);
    EXPECT_EQ(mn_get_device(0, &d), 1);
    EXPECT_STREQ(d.name, "Speakers");
    EXPECT_EQ(d.isDefault, 1);

    const MnConfig config = clicktest::baseConfig();
    ASSERT_EQ(mn_start(&config, nullptr), 0);
    // The handle is taken before the engine goes, so the stream can still be asked afterwards
    // whether it was closed.
    const auto stream = testBackend().lastStream();
    ASSERT_EQ(mn_destroy(), 0);
    EXPECT_TRUE(stream.isClosed());
    MnSnapshot s{};
    MnStatus st{};
    // The engine is gone but the records passed are valid, so -2 here means a missing engine and
    // cannot be confused with the -3 for a null record.
    const std::int32_t noEngine[] = {
        mn_destroy(), mn_configure(&config), mn_start(&config, nullptr), mn_stop(), mn_pause(), mn_resume(),
        mn_set_tempo(1), mn_set_master_gain(1), mn_select_device(nullptr), mn_get_snapshot(&s),
        mn_get_status(&st), mn_refresh_devices(), mn_get_device(0, &d),
    };
    for (std::int32_t r : noEngine)
        EXPECT_EQ(r, -2);
    EXPECT_EQ(mn_abi_version(), 1);
}

TEST_F(MetronomeEngineTest, AStopPostedBeforeManySettingsHolds)
{
    const MnConfig config = clicktest::baseConfig();
    ASSERT_EQ(mn_start(&config, nullptr), 0);
    play(30000);
    for (int i = 0; i < 31; ++i)
        ASSERT_EQ(mn_set_tempo(100'000'000 + i), 0);
    ASSERT_EQ(mn_stop(), 0);
    // No callback runs between these calls, so 71 tempo changes and one stop are posted before the
    // next period. The stop must neither be pushed out by the later settings nor undone by them.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(mn_set_tempo(130'000'000 + i), 0);
    play(288);
    EXPECT_EQ(snapshot().signal, 0);
    // Two seconds at 48 kHz: at about 130 BPM a beat falls every 22154 frames or so, so a
    // metronome still running would click several times.
    const std::vector<float> out = play(96000);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f), static_cast<std::ptrdiff_t>(out.size()));
}

} // namespace
