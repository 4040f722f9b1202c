/*
 * Checks the rules behind the range measurement without a page or a clock: each call to apply
 * stands for one poll. A tracker drops readings until restart, then locks a lowest and a highest
 * note after 28 steady polls each, and stays done until it is restarted. The second half covers
 * the stored pair, which is written and read through in-memory preferences under the keys the
 * tests name, and the voice type derived from it.
 */
#include "core/preferences.h"
#include "features/voice/my_range.h"
#include "features/voice/vocal_range_tracker.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

namespace {

using Phase = VocalRangeTracker::Phase;
using Reading = VocalRangeTracker::Reading;

// Clarity 0.95 and level 0.3 lie well above the limits for a voiced frame, so only the frequency
// decides what happens.
Reading sung(double hz) { return Reading{hz, 0.95, 0.3}; }

void hold(VocalRangeTracker& tracker, double hz, int polls)
{
    for (int i = 0; i < polls; ++i)
        tracker.apply(sung(hz));
}

TEST(VocalRangeTracker, NearestNoteIsClampedToTheSingingRange)
{
    // The border between 57 and 58 lies at about 226.45 Hz: 226.4 Hz gives 57.496 and 226.5 Hz
    // gives 57.504. The last two pairs would be notes 15 and 111 and are clamped to 24 and 96.
    const std::vector<std::pair<double, int>> cases{
        {220, 57}, {440, 69}, {87.31, 41}, {329.63, 64}, {226.4, 57}, {226.5, 58}, {20, 24}, {5000, 96}};
    for (const auto& [hz, note] : cases) {
        VocalRangeTracker tracker;
        // A new tracker is in its introduction and would drop the frame.
        tracker.restart();
        tracker.apply(sung(hz));
        EXPECT_EQ(tracker.liveNote(), note) << hz;
    }
}

TEST(VocalRangeTracker, OnlyClearLoudPitchedFramesAreVoiced)
{
    // Both limits are exclusive: clarity 0.6 and level 0.015 are refused, while 0.61 together with
    // 0.016 passes. A frequency of zero means no pitch, however clear and loud the frame.
    const std::vector<std::tuple<Reading, bool>> cases{{{220, 0.61, 0.016}, true}, {{220, 0.6, 0.3}, false},
        {{220, 0.95, 0.015}, false}, {{0, 0.95, 0.3}, false}};
    for (const auto& [reading, voiced] : cases) {
        VocalRangeTracker tracker;
        tracker.restart();
        tracker.apply(reading);
        EXPECT_EQ(tracker.liveNote().has_value(), voiced) << reading.frequency << " " << reading.clarity;
    }
}

TEST(VocalRangeTracker, LowestLocksAfterTwentyEightSteadyPolls)
{
    VocalRangeTracker tracker;
    tracker.restart();
    hold(tracker, 220, 27);
    EXPECT_EQ(tracker.stableCount(), 27);
    EXPECT_EQ(tracker.phase(), Phase::low);
    hold(tracker, 220, 1);
    EXPECT_EQ(tracker.phase(), Phase::high);
    EXPECT_EQ(tracker.lowest(), 57);
    // The lock clears the count, so the highest note needs 28 polls of its own.
    EXPECT_EQ(tracker.stableCount(), 0);
}

TEST(VocalRangeTracker, SilenceOrAnotherNoteStartsTheCountAgainButMissingFramesDoNot)
{
    VocalRangeTracker tracker;
    tracker.restart();
    hold(tracker, 220, 27);
    // An empty reading is a heard silence: it counts as a change and clears note and count. A
    // missing reading, nullopt further down, means that no new frame came and changes nothing.
    EXPECT_TRUE(tracker.apply(Reading{}));
    EXPECT_EQ(tracker.stableCount(), 0);
    EXPECT_FALSE(tracker.liveNote());

    hold(tracker, 220, 20);
    // 246.94 Hz is note 59. Its first poll already counts as one for the new candidate.
    hold(tracker, 246.94, 1);
    EXPECT_EQ(tracker.stableCount(), 1);
    EXPECT_EQ(tracker.candidate(), 59);

    tracker.restart();
    // 14 and 14 polls make the 28 of a lock, with five missing frames between them that neither
    // add nor reset.
    hold(tracker, 220, 14);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(tracker.apply(std::nullopt));
    EXPECT_EQ(tracker.stableCount(), 14);
    hold(tracker, 220, 14);
    EXPECT_EQ(tracker.lowest(), 57);
}

TEST(VocalRangeTracker, HighestMustLieAboveTheLowest)
{
    VocalRangeTracker tracker;
    tracker.restart();
    hold(tracker, 220, 28);
    // Neither the lowest note itself nor 196 Hz, note 55, can lock, however long it is held. One
    // semitone above, 233.08 Hz or note 58, is enough.
    hold(tracker, 220, 200);
    hold(tracker, 196, 200);
    EXPECT_EQ(tracker.phase(), Phase::high);
    EXPECT_FALSE(tracker.highest());
    hold(tracker, 233.08, 28);
    EXPECT_EQ(tracker.phase(), Phase::done);
    EXPECT_EQ(tracker.highest(), 58);
    // Once done, frames change nothing until the measurement starts again.
    EXPECT_FALSE(tracker.apply(sung(440)));
    tracker.restart();
    EXPECT_EQ(tracker.phase(), Phase::low);
    EXPECT_FALSE(tracker.lowest());
    EXPECT_FALSE(tracker.highest());
}

TEST(VocalRangeTracker, FramesBeforeTheStartAreDropped)
{
    VocalRangeTracker tracker;
    hold(tracker, 220, 40);
    EXPECT_EQ(tracker.phase(), Phase::intro);
    EXPECT_FALSE(tracker.liveNote());
}

TEST(MyRange, StoredPairIsTakenOnlyWhenSane)
{
    struct Case {
        // An absent value stands for a key that was never written.
        std::optional<qint64> low, high;
        std::optional<MyRange> expected;
    };
    // A pair is taken when both halves exist, lie within 0 to 127 and the low one is strictly
    // below the high one. A pair that breaks a rule is dropped whole, not clamped or swapped.
    const std::vector<Case> cases{{41, 64, MyRange{41, 64}}, {60, 60, std::nullopt}, {64, 41, std::nullopt},
        {-100000, 100000, std::nullopt}, {0, 127, MyRange{0, 127}}, {0, 128, std::nullopt}, {-1, 60, std::nullopt},
        {48, std::nullopt, std::nullopt}, {std::nullopt, 60, std::nullopt}};
    for (const auto& c : cases) {
        // New preferences for each case, so a half left absent cannot be filled by the case
        // before.
        InMemoryPreferences prefs;
        if (c.low)
            await(prefs.setInt(QStringLiteral("voice.myRange.low"), *c.low));
        if (c.high)
            await(prefs.setInt(QStringLiteral("voice.myRange.high"), *c.high));
        EXPECT_EQ(myRangeFrom(prefs), c.expected) << c.low.value_or(-999) << " " << c.high.value_or(-999);
    }
}

TEST(MyRange, SavedRangeReadsBack)
{
    InMemoryPreferences prefs;
    await(saveMyRange(prefs, 43, 67));
    EXPECT_EQ(prefs.getInt(QStringLiteral("voice.myRange.low")), 43);
    EXPECT_EQ(myRangeFrom(prefs), (MyRange{43, 67}));
}

TEST(MyRange, VoiceTypeFollowsTheMidpoint)
{
    // Midpoints 53.5 and 54.5 stand on either side of the border between bass and baritone. The
    // others run 55, 58.5, 62.5, 67 and 70.5, so the type rises with the middle of the range and
    // not with its ends.
    const std::vector<std::tuple<int, int, const char*>> cases{{41, 64, "bass"}, {45, 62, "bass"},
        {45, 64, "baritone"}, {43, 67, "baritone"}, {48, 69, "tenor"}, {52, 73, "alto"}, {57, 77, "mezzo-soprano"},
        {60, 81, "soprano"}};
    for (const auto& [low, high, type] : cases)
        EXPECT_EQ(voiceType(low, high), QString::fromLatin1(type)) << low << " " << high;
}

} // namespace
