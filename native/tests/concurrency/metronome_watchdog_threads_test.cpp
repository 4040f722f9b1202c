// The metronome engine's real watchdog thread on the scripted test backend: device losses injected
// while a device thread runs the callbacks and other threads poll and change the engine through
// the mn_ exports. Built with -DMELVARRA_TSAN=ON it runs under ThreadSanitizer.

#include "mn_engine.h"
#include "support/click_test_support.h"
#include "support/tuner_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using audio_io::Direction;
using audio_io::Notification;
using native_test::testBackend;
using SteadyClock = std::chrono::steady_clock;

// Gives each test a reset backend with two playback devices and one engine with its watchdog
// thread running. Audio callbacks happen only when a test calls run on a stream, so the tests
// decide when the engine renders.
class MetronomeWatchdogThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The backend, the watchdog mode and the devices are all in place before mn_create builds
        // the engine.
        testBackend().reset();
        audio_io::setDefaultBackendOrderOverride({audio_io::Backend::Custom});
        pitchwell::setManualMetronomeWatchdogForTesting(false);
        testBackend().setDevices(Direction::Playback, {{"Speakers", 2, 48000, true}, {"USB Out", 2, 44100, false}});
        ASSERT_EQ(mn_create(), 0);
    }

    void TearDown() override
    {
        // The engine goes first, while the backend it was created on is still in force.
        mn_destroy();
        audio_io::setDefaultBackendOrderOverride({});
        testBackend().reset();
    }

    static pitchwell::MnEngine& engine() { return *pitchwell::metronomeEngineForTesting(); }

    // Yields until `done`, bounded so that a hang fails instead of blocking the suite.
    template <typename Pred>
    static bool waitUntil(Pred done)
    {
        const auto deadline = SteadyClock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (SteadyClock::now() >= deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    // Waits until the watchdog has finished two more rounds, so that a notification raised before
    // has been handled.
    static void settle()
    {
        const std::uint64_t target = engine().watchdogRounds() + 2;
        ASSERT_TRUE(waitUntil([&] { return engine().watchdogRounds() >= target; })) << "the watchdog stopped turning";
    }

    static MnSnapshot snapshot()
    {
        MnSnapshot s{};
        EXPECT_EQ(mn_get_snapshot(&s), 1);
        return s;
    }

    // The snapshot's start count, 0 before the first callback.
    static std::int64_t startCount()
    {
        // Answers 0 instead of failing, unlike snapshot(), because waitUntil polls it before a
        // callback has run.
        MnSnapshot s{};
        return mn_get_snapshot(&s) == 1 ? s.startCount : 0;
    }

    static MnStatus status()
    {
        MnStatus s{};
        EXPECT_EQ(mn_get_status(&s), 0);
        return s;
    }
};

// Four threads meet here: one renders, one polls, one changes settings, and the test's own thread
// injects the losses one at a time. The start count is 1 after mn_start and rises by one per
// reopening, so five losses must end at 6 with six streams.
TEST_F(MetronomeWatchdogThreads, LossesUnderLoadAreEachReopenedOnceAndRestartAtBarZero)
{
    MnConfig config = clicktest::baseConfig();
    // With no count-in configured, the poller could not tell a restart that skips it from one that
    // plays it.
    config.countInBars = 2;
    ASSERT_EQ(mn_start(&config, nullptr), 0);
    std::atomic<bool> done{false};

    std::thread device([&] {
        std::vector<float> out;
        while (!done.load()) {
            // The last stream is looked up on every pass, so rendering moves to the reopened
            // device by itself.
            testBackend().lastStream().run(288, {}, &out);
            std::this_thread::yield();
        }
    });
    std::thread poller([&] {
        std::int64_t lastSequence = 0;
        std::int64_t lastChange = 0;
        while (!done.load()) {
            MnSnapshot s{};
            if (mn_get_snapshot(&s) == 1) {
                EXPECT_GE(s.sequence, lastSequence);
                lastSequence = s.sequence;
                // Start 1 comes from mn_start and may still be counting in, so the check begins
                // with start 2.
                if (s.startCount >= 2) {
                    // Restarts after a loss skip the count-in.
                    EXPECT_GE(s.bar, 0) << "start " << s.startCount;
                    EXPECT_NE(s.signal, 1) << "start " << s.startCount;
                }
            }
            const MnStatus st = status();
            EXPECT_GE(st.changeSeq, lastChange);
            lastChange = st.changeSeq;
        }
    });
    std::thread settings([&] {
        MnConfig changed = config;
        for (std::int64_t i = 0; !done.load(); ++i) {
            // The values keep moving within accepted limits: tempo cycles from 100'000'000 to
            // 199'000'000, gain alternates between 0.5 and 0.75, and the bar between 3 and 4
            // beats.
            EXPECT_EQ(mn_set_tempo(100'000'000 + (i % 100) * 1'000'000), 0);
            EXPECT_EQ(mn_set_master_gain(0.5 + (i % 2) * 0.25), 0);
            changed.beatsPerBar = 3 + static_cast<std::int32_t>(i % 2);
            EXPECT_EQ(mn_configure(&changed), 0);
            const int devices = mn_refresh_devices();
            EXPECT_EQ(devices, 2);
            MnDevice d{};
            EXPECT_EQ(mn_get_device(static_cast<int>(i % 2), &d), 1);
        }
    });

    constexpr int kLosses = 5;
    for (int loss = 1; loss <= kLosses; ++loss) {
        SCOPED_TRACE(loss);
        // The loss hits a device that has been playing.
        ASSERT_TRUE(waitUntil([&] { return startCount() == loss; }));
        testBackend().lastStream().inject(Notification::Stopped);
        // Both conditions are needed: the stream count rises once a device is opened, the start
        // count only once a callback has rendered on it. After loss 3 there must be 4 streams and
        // a start count of 4.
        ASSERT_TRUE(waitUntil([&] {
            return testBackend().streams().size() == static_cast<std::size_t>(loss) + 1 && startCount() == loss + 1;
        })) << "no reopening";
        EXPECT_EQ(status().lifecycle, 1);
    }
    // The other threads keep running for two more rounds, so that a surplus reopening would show
    // up in the counts below.
    settle();
    done.store(true);
    device.join();
    poller.join();
    settings.join();

    const std::vector<audio_io::testing::TestStream> streams = testBackend().streams();
    ASSERT_EQ(streams.size(), static_cast<std::size_t>(kLosses) + 1) << "one reopening per loss";
    // Writing i + 1 on the left avoids size() - 1, which would wrap for an empty list.
    for (std::size_t i = 0; i + 1 < streams.size(); ++i)
        EXPECT_TRUE(streams[i].isClosed()) << "stream " << i;
    EXPECT_FALSE(streams.back().isClosed());
    const MnStatus s = status();
    EXPECT_EQ(s.lifecycle, 1);
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(snapshot().startCount, kLosses + 1);
}

// Unlike the tuner's stop, mn_stop silences the clicks but leaves a device open, so the test looks
// for silence and not for a closed stream.
TEST_F(MetronomeWatchdogThreads, ALossRacingAStopNeverBringsTheClicksBack)
{
    const MnConfig config = clicktest::baseConfig();
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(mn_start(&config, nullptr), 0);
        // The handle is taken before the race, because the watchdog may replace the last stream at
        // any moment; the loss must hit the one that was playing.
        audio_io::testing::TestStream stream = testBackend().lastStream();
        stream.run(288);
        std::thread loss([stream]() mutable { stream.inject(Notification::Stopped); });
        // Yielding in odd rounds only varies which side tends to get in first.
        if (round % 2)
            std::this_thread::yield();
        EXPECT_EQ(mn_stop(), 0);
        // Joined before settle, so that the two rounds are counted from a point where the loss has
        // already been raised.
        loss.join();
        settle();

        // Whether the watchdog reopened before or after the stop, the stop is the last word.
        std::vector<float> out;
        // Rendered on the newest stream, since the loss may have replaced the first one. The frame
        // count is asserted because all_of is true for an empty buffer, so a stream that rendered
        // nothing would pass as silent.
        ASSERT_EQ(testBackend().lastStream().run(48000, {}, &out), 48000u);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
        const MnSnapshot after = snapshot();
        EXPECT_EQ(after.signal, 0) << "start " << after.startCount << ", bar " << after.bar << ", streams "
                                   << testBackend().streams().size();
        EXPECT_EQ(status().lifecycle, 1) << "the device is open again";
        const std::vector<audio_io::testing::TestStream> streams = testBackend().streams();
        for (std::size_t i = 0; i + 1 < streams.size(); ++i)
            ASSERT_TRUE(streams[i].isClosed()) << "stream " << i;
    }
}

} // namespace
