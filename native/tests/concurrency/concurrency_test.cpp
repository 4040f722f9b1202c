// Real threads against the lock-free parts: the sequence-counter publication under a hammering
// writer, and the worker's restart racing the application's stop. Built with -DMELVARRA_TSAN=ON
// these run under ThreadSanitizer.

#include "seq_published.h"
#include "support/tuner_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace native_test;
using audio_io::Notification;

namespace {

// Every word of the record written in one publication carries the same number.
TnReading stamped(std::int64_t k)
{
    TnReading r;
    const double d = static_cast<double>(k);
    r.timestampUs = k;
    r.sequence = k;
    r.frequencyHz = r.referenceHz = r.cents = r.clarity = r.level = r.levelDb = r.strobePhase = d;
    r.midiNote = r.octave = r.signalState = r.clipped = static_cast<int32_t>(k);
    return r;
}

bool consistent(const TnReading& r)
{
    const TnReading expected = stamped(r.sequence);
    return std::memcmp(&r, &expected, sizeof r) == 0;
}

TEST(SeqPublished, ReadersNeverSeeATornRecordUnderAHammeringWriter)
{
    pitchwell::SeqPublished<TnReading> published;
    TnReading probe{};
    EXPECT_FALSE(published.read(probe)) << "nothing published yet";

    struct Tally {
        std::atomic<std::int64_t> copies{0};
        std::int64_t torn = 0;
        std::int64_t backwards = 0;
    };
    Tally tallies[2];
    std::atomic<bool> done{false};
    auto reader = [&](Tally& tally) {
        std::int64_t last = 0;
        while (!done) {
            TnReading r;
            if (!published.read(r))
                continue;
            tally.copies.fetch_add(1, std::memory_order_relaxed);
            tally.torn += !consistent(r);
            tally.backwards += r.sequence < last;
            last = r.sequence;
        }
    };
    std::thread readerA(reader, std::ref(tallies[0]));
    std::thread readerB(reader, std::ref(tallies[1]));
    // The writer keeps going until both readers made many copies while it wrote.
    constexpr std::int64_t kMinCopies = 20000;
    constexpr std::int64_t kMaxWrites = 50000000;
    std::int64_t k = 0;
    while (++k < kMaxWrites
           && (k < 100000 || tallies[0].copies < kMinCopies || tallies[1].copies < kMinCopies))
        published.publish(stamped(k));
    done = true;
    readerA.join();
    readerB.join();
    for (const Tally& t : tallies) {
        EXPECT_GE(t.copies.load(), kMinCopies);
        EXPECT_EQ(t.torn, 0);
        EXPECT_EQ(t.backwards, 0);
    }
    TnReading last{};
    ASSERT_TRUE(published.read(last));
    EXPECT_EQ(last.sequence, k - 1);

    published.clear();
    EXPECT_FALSE(published.read(last));
    EXPECT_EQ(last.sequence, k - 1) << "the record is left alone";
}

// The real worker thread runs here.
class TunerWorkerRace : public TunerOnTestBackend {
protected:
    TunerWorkerRace()
        : TunerOnTestBackend(false)
    {
    }

    // Waits until the worker has finished two more rounds, so that anything it had seen is done.
    void settle()
    {
        const std::uint64_t target = engine().workerRounds() + 2;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (engine().workerRounds() < target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_GE(engine().workerRounds(), target) << "the worker stopped turning";
    }
};

TEST_F(TunerWorkerRace, ARestartRacingAStopNeverLeavesADeviceOpen)
{
    ASSERT_EQ(tn_engine_create(nullptr), 0);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(tn_engine_start(nullptr), 0);
        audio_io::testing::TestStream stream = testBackend().lastStream();
        std::thread device([stream]() mutable { stream.inject(Notification::Stopped); });
        if (round % 2)
            std::this_thread::yield();
        EXPECT_EQ(tn_engine_stop(), 0);
        device.join();
        settle();
        const TnStatus s = tunerStatus();
        EXPECT_EQ(s.lifecycle, 0);
        EXPECT_EQ(s.sampleRate, 0);
        for (const auto& opened : testBackend().streams())
            ASSERT_TRUE(opened.isClosed()) << "a restart reopened the device after the stop";
    }
}

TEST_F(TunerWorkerRace, PollingWhileAudioFlowsAndTheDeviceRestarts)
{
    ASSERT_EQ(tn_engine_create(nullptr), 0);
    ASSERT_EQ(tn_engine_start(nullptr), 0);
    std::atomic<bool> done{false};
    std::atomic<int> heardA{0};
    std::atomic<int> newReadings{0};
    const std::int64_t firstChange = tunerStatus().changeSeq;
    std::thread device([&] {
        // One second of 440 Hz holds whole cycles, so it loops seamlessly.
        const std::vector<float> tone = sine(440, 0.5, 44100, 44100, 2);
        std::size_t at = 0;
        int reroutedAt = 0;
        while (!done) {
            // Far faster than real time: most blocks meet a full ring and are dropped.
            audio_io::testing::TestStream stream = testBackend().lastStream();
            stream.run(441, std::span<const float>(tone).subspan(2 * at, 2 * 441));
            at = (at + 441) % 44100;
            if (newReadings >= reroutedAt + 5) {
                reroutedAt = newReadings;
                stream.inject(Notification::Rerouted);
            }
            std::this_thread::yield();
        }
    });
    std::thread poller([&] {
        std::int64_t lastChange = 0;
        std::int64_t lastSequence = 0;
        while (!done) {
            TnReading r{};
            if (tn_engine_get_reading(&r) == 1 && r.sequence != lastSequence) {
                lastSequence = r.sequence;
                ++newReadings;
                heardA += r.midiNote == 69;
            }
            TnStatus s{};
            EXPECT_EQ(tn_engine_get_status(&s), 0);
            EXPECT_GE(s.changeSeq, lastChange);
            lastChange = s.changeSeq;
        }
    });
    // Reconfigures and lists devices once per new reading, as often as an application could.
    const TnConfig configs[] = {{440, 55, 1200, 5, -1, 0}, {442, 55, 1200, 10, -1, 1}};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int seen = 0;
    // Runs until both happened (restarts depend on how the threads interleave), bounded by the deadline.
    auto enough = [&] { return heardA >= 20 && tunerStatus().changeSeq >= firstChange + 6; };
    for (int i = 0; !enough() && std::chrono::steady_clock::now() < deadline; ++i) {
        while (newReadings == seen && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        seen = newReadings;
        EXPECT_EQ(tn_engine_configure(&configs[i % 2]), 0);
        EXPECT_GE(tn_engine_refresh_devices(), 1);
    }
    done = true;
    device.join();
    poller.join();
    EXPECT_GE(heardA.load(), 20);
    EXPECT_GE(tunerStatus().changeSeq, firstChange + 6) << "the device was restarted at least 3 times";
    // The last reroute may have been injected just before the stop: its restart ends in the worker's
    // next rounds, which a busy machine may not have turned yet.
    settle();
    EXPECT_EQ(tunerStatus().lifecycle, 1);
    EXPECT_EQ(tn_engine_destroy(), 0);
}

} // namespace
