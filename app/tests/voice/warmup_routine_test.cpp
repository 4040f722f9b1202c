/*
 * Checks the step list that buildRoutine makes from an exercise and a low and high root. The
 * routine sings one phrase per root, climbing from low to high and back down without repeating the
 * top, and three rests follow each phrase. The tests pin the total length, what sung and rest
 * steps carry, and the cues that announce the next root. The last test covers the exercise and
 * voice range tables directly.
 */
#include "features/voice/warmup_exercise.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

// Takes only the first sung step of each phrase, so a root visited on the way up and again on the
// way down appears twice, in order.
std::vector<int> roots(const std::vector<WarmupStep>& steps)
{
    std::vector<int> out;
    for (const auto& step : steps)
        if (step.kind() == StepKind::sing && step.index() == 0)
            out.push_back(step.root());
    return out;
}

TEST(WarmupRoutine, LengthIsRootsTimesPhrasePlusThreeRests)
{
    // For 48 to 60 there are 13 roots up and 12 down, so 25 × (9 + 3) = 300. A low root above the
    // high one gives an empty routine.
    const std::vector<std::tuple<WarmupExercise::Id, int, int, std::size_t>> cases{
        {WarmupExercise::fiveTone, 48, 60, 300}, {WarmupExercise::fiveTone, 48, 48, 12},
        {WarmupExercise::arpeggio, 48, 50, 40}, {WarmupExercise::majorScale, 55, 56, 54},
        {WarmupExercise::arpeggio, 60, 59, 0}, {WarmupExercise::siren, 60, 59, 0}};
    for (const auto& [id, low, high, count] : cases)
        EXPECT_EQ(buildRoutine(WarmupExercise::of(id), low, high).size(), count) << id << " " << low << " " << high;
}

TEST(WarmupRoutine, SingleRootHasNoCueAndNoNextKey)
{
    const auto steps = buildRoutine(WarmupExercise::of(WarmupExercise::fiveTone), 48, 48);
    // Must stop the test on failure, since the indexing below reaches step 11.
    ASSERT_EQ(steps.size(), 12u);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(steps[k].kind(), StepKind::sing);
        EXPECT_EQ(steps[k].index(), k);
        EXPECT_EQ(steps[k].chordRoot(), k == 0 ? std::optional(48) : std::nullopt);
    }
    EXPECT_EQ(steps[4].note(), 55);
    EXPECT_EQ(steps[4].noteName(), "G3");
    for (int k = 0; k < 3; ++k) {
        const auto& rest = steps[9 + k];
        EXPECT_EQ(rest.kind(), StepKind::rest);
        EXPECT_EQ(rest.countdown(), 3 - k);
        EXPECT_FALSE(rest.chordRoot());
        EXPECT_FALSE(rest.nextKey());
        EXPECT_FALSE(rest.note());
        EXPECT_FALSE(rest.noteName());
        EXPECT_EQ(rest.rootName(), "C3");
    }
}

TEST(WarmupRoutine, RootsClimbAndComeBackWithCuesForTheNextRoot)
{
    const auto steps = buildRoutine(WarmupExercise::of(WarmupExercise::arpeggio), 48, 50);
    EXPECT_EQ(roots(steps), (std::vector<int>{48, 49, 50, 49, 48}));
    // The rests after the phrase on 50 (the third phrase, eight beats each).
    for (int k = 0; k < 3; ++k) {
        // Two whole phrases of eight steps, then five sung notes, put the first rest at step 21.
        const auto& rest = steps[2 * 8 + 5 + k];
        EXPECT_EQ(rest.root(), 50);
        EXPECT_EQ(rest.nextKey(), "C#3");
        // The next root's chord sounds on the middle rest only, while its name shows on all three.
        EXPECT_EQ(rest.chordRoot(), k == 1 ? std::optional(49) : std::nullopt);
    }
    EXPECT_EQ(steps.back().countdown(), 1);
    EXPECT_FALSE(steps.back().nextKey());
}

TEST(WarmupRoutine, DescendingStartsAboveItsRoot)
{
    const auto steps = buildRoutine(WarmupExercise::of(WarmupExercise::descending), 48, 48);
    EXPECT_EQ(steps.front().note(), 55);
    EXPECT_EQ(steps.front().chordRoot(), 48);
}

TEST(WarmupExercises, TriadsAndHighestOffsets)
{
    using Id = WarmupExercise::Id;
    EXPECT_EQ(WarmupExercise::of(Id::minorArpeggio).triad(57), (std::array<int, 3>{57, 60, 64}));
    EXPECT_EQ(WarmupExercise::of(Id::arpeggio).triad(57), (std::array<int, 3>{57, 61, 64}));
    const std::vector<std::pair<Id, int>> offsets{{Id::octave, 12}, {Id::siren, 12}, {Id::majorScale, 12},
        {Id::fifths, 12}, {Id::arpeggio, 7}, {Id::descending, 7}, {Id::threeTone, 4}};
    for (const auto& [id, offset] : offsets)
        EXPECT_EQ(WarmupExercise::of(id).largestOffset(), offset) << id;
    // Each exercise must sit at the index equal to its id.
    for (std::size_t i = 0; i < WarmupExercise::all().size(); ++i)
        EXPECT_EQ(std::size_t(WarmupExercise::all()[i].id), i);
    EXPECT_EQ(VoiceRange::of(VoiceRange::mid).lowRoot, 48);
    EXPECT_EQ(VoiceRange::of(VoiceRange::high).highRoot, 67);
}

} // namespace
