#include "features/voice/warmup_beat_clock.h"
#include "features/voice/warmup_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace {

constexpr double kBeat84 = 60000.0 / 84;

TEST(WarmupBeatClock, KeepsTheGridAndDropsMissedBeats)
{
    struct Case {
        double previousAt, now;
        double at;
        std::int64_t delayUs;
    };
    const std::vector<Case> cases{
        {kBeat84, kBeat84, 2 * kBeat84, 714'286}, // on time
        {kBeat84, kBeat84 + 30, 2 * kBeat84, 684'286}, // 30 ms late: the next beat keeps its place
        {kBeat84, 2 * kBeat84 + 1, 3 * kBeat84 + 1, 714'286}, // a beat missed: re-anchored from now
    };
    for (const auto& c : cases) {
        const NextBeat next = nextBeat(c.previousAt, kBeat84, c.now);
        EXPECT_NEAR(next.at, c.at, 1e-9) << c.now;
        EXPECT_EQ(next.delayUs, c.delayUs) << c.now;
    }
}

TEST(WarmupBeatClock, TimerRoundingDoesNotAddUpOverARoutine)
{
    // Each timer fires at the next whole millisecond after its target, and the callback runs 2 ms
    // late on top; a chain of beat-long delays would drift by 300 × 2.3 ms.
    double at = 0;
    double now = 0;
    for (int beat = 0; beat < 300; ++beat) {
        const NextBeat next = nextBeat(at, kBeat84, now);
        at = next.at;
        now = std::ceil(now + next.delayUs / 1000.0) + 2;
    }
    EXPECT_NEAR(at, 300 * kBeat84, 1e-6);
    EXPECT_LT(now - 300 * kBeat84, 3.0);
}

TEST(WarmupRange, SungRangesLeaveRoomForTheLeap)
{
    using Id = WarmupExercise::Id;
    const std::vector<std::tuple<Id, int, int, RootSpan>> cases{{Id::octave, 48, 67, {48, 55}},
        {Id::octave, 50, 55, {50, 50}}, {Id::fiveTone, 48, 67, {48, 60}}, {Id::threeTone, 41, 64, {41, 60}}};
    for (const auto& [id, low, high, roots] : cases)
        EXPECT_EQ(rootsForSungRange(WarmupExercise::of(id), low, high), roots) << id << " " << low << " " << high;
}

TEST(WarmupRange, CustomPickerKeepsLowBelowHigh)
{
    const std::vector<std::tuple<bool, int, int, RootSpan>> cases{
        {true, 70, 67, {70, 77}}, {true, 83, 67, {83, 84}}, {true, 40, 67, {40, 67}},
        {false, 55, 50, {43, 50}}, {false, 40, 37, {36, 37}}, {false, 48, 60, {48, 60}}};
    for (const auto& [lowestMoved, lowest, highest, result] : cases)
        EXPECT_EQ(lowestMoved ? customLowestChanged(lowest, highest) : customHighestChanged(lowest, highest), result)
            << lowestMoved << " " << lowest << " " << highest;
}

} // namespace
