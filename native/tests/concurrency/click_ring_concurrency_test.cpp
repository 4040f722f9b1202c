// The click scheduler's command ring and snapshot under real threads: one producer posting while
// the render thread drains, and a reader copying snapshots. Under ThreadSanitizer this also shows
// that replacing the newest pending command never races the callback's copy of it.

#include "support/click_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using clicktest::baseConfig;
using clicktest::command;
using pitchwell::ClickScheduler;

TEST(ClickRingThreads, PostsWhileTheCallbackDrainsArriveWholeAndInOrder)
{
    ClickScheduler scheduler;
    MnConfig config = baseConfig();
    config.tempoMicroBpm = 50'000'000; // below every tempo posted later
    scheduler.post(command(ClickScheduler::Start, config));
    std::vector<float> first(2 * 288);
    scheduler.render(first.data(), 288, 2);
    constexpr std::int64_t kPosts = 20000;
    constexpr std::int64_t kFirstTempo = 100'000'000;
    std::atomic<bool> producing{true};

    std::thread render([&] {
        std::vector<float> buffer(2 * 288);
        while (producing.load(std::memory_order_acquire))
            scheduler.render(buffer.data(), 288, 2);
        scheduler.render(buffer.data(), 288, 2);
    });
    std::thread reader([&] {
        std::int64_t lastSequence = 0;
        std::int64_t lastTempo = 0;
        while (producing.load(std::memory_order_acquire)) {
            MnSnapshot s{};
            if (!scheduler.readSnapshot(s))
                continue;
            // Tempos only rise: a torn or reordered command would show an older value.
            EXPECT_GE(s.sequence, lastSequence);
            EXPECT_GE(s.tempoMicroBpm, lastTempo);
            EXPECT_EQ(s.reserved, 0);
            lastSequence = s.sequence;
            lastTempo = s.tempoMicroBpm;
        }
    });

    for (std::int64_t i = 0; i < kPosts; ++i) {
        ClickScheduler::Command c;
        if (i % 2 == 0) {
            c = command(ClickScheduler::SetTempo);
            c.tempoMicroBpm = kFirstTempo + i;
        } else {
            c = command(ClickScheduler::SetMasterGain);
            c.gain = static_cast<double>(i) / kPosts;
        }
        scheduler.post(c);
    }
    // The newest command always survives a full ring.
    ClickScheduler::Command last = command(ClickScheduler::SetTempo);
    last.tempoMicroBpm = kFirstTempo + kPosts;
    scheduler.post(last);
    producing.store(false, std::memory_order_release);
    render.join();
    reader.join();

    MnSnapshot s{};
    ASSERT_TRUE(scheduler.readSnapshot(s));
    EXPECT_EQ(s.tempoMicroBpm, kFirstTempo + kPosts);
}

} // namespace
