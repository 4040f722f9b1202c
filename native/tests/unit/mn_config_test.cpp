// The metronome configuration check: every field clamped to its range, never an error.

#include "mn_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

using pitchwell::checkedMnConfig;

// Sends three records through checkedMnConfig and compares the returned copies field by field: one
// below the limits, one above them and one mostly legal. Quantities such as tempo, bar length and
// swing move to the closer end of their range, while the selectors soundIndex, polySound and
// rampMode fall back to a fixed choice. Gains that are not finite become 0. The tests share no
// state, and each record starts from {} so that no field is indeterminate.
TEST(MetronomeConfig, EveryFieldOutOfRangeTakesItsNearestValue)
{
    MnConfig low{};
    low.tempoMicroBpm = -5;
    low.beatsPerBar = 0;
    low.subdivision = -3;
    low.pulseGroup = 0;
    low.intervalMultiplier = -1;
    low.swing = 0.1;
    low.masterGain = -0.5;
    low.accentGain = std::numeric_limits<double>::quiet_NaN();
    low.beatGain = -std::numeric_limits<double>::infinity();
    low.softGain = -1;
    low.soundIndex = -1;
    low.countInBars = -2;
    low.gapPlayBars = -1;
    low.gapMuteBars = -1;
    low.randomMuteProbability = -0.2;
    low.polyCount = -4;
    low.polySound = -1;
    low.polyGain = std::numeric_limits<double>::quiet_NaN();
    low.rampMode = -1;
    low.rampTargetMicroBpm = 0;
    low.rampStepMicroBpm = -1;
    low.rampEveryBars = 0;
    const MnConfig a = checkedMnConfig(low);
    EXPECT_EQ(a.tempoMicroBpm, 10'000'000);
    EXPECT_EQ(a.beatsPerBar, 1);
    EXPECT_EQ(a.subdivision, 1);
    EXPECT_EQ(a.pulseGroup, 1);
    EXPECT_EQ(a.intervalMultiplier, 1);
    EXPECT_EQ(a.swing, 0.5);
    EXPECT_EQ(a.masterGain, 0);
    EXPECT_EQ(a.accentGain, 0);
    EXPECT_EQ(a.beatGain, 0);
    EXPECT_EQ(a.softGain, 0);
    EXPECT_EQ(a.soundIndex, 0);
    EXPECT_EQ(a.countInBars, 0);
    // Zero playing bars are accepted here because gapMuteBars also ends at 0; the minimum of one
    // applies once bars are muted.
    EXPECT_EQ(a.gapPlayBars, 0);
    EXPECT_EQ(a.gapMuteBars, 0);
    EXPECT_EQ(a.randomMuteProbability, 0);
    EXPECT_EQ(a.polyCount, 0);
    // An unknown polySound becomes 5, for -1 here and for 6 below, whereas an unknown soundIndex
    // becomes 0, so the two selectors cannot share one fallback.
    EXPECT_EQ(a.polySound, 5);
    EXPECT_EQ(a.polyGain, 0);
    EXPECT_EQ(a.rampMode, 0);
    EXPECT_EQ(a.rampTargetMicroBpm, 10'000'000);
    EXPECT_EQ(a.rampStepMicroBpm, 0);
    EXPECT_EQ(a.rampEveryBars, 1);

    MnConfig high{};
    high.tempoMicroBpm = 500'000'000;
    high.beatsPerBar = 33;
    high.subdivision = 13;
    high.pulseGroup = 9;
    high.intervalMultiplier = 3;
    high.swing = 0.9;
    high.masterGain = 1.5;
    // Infinity does not count as a very large gain: it ends at 0, not at the upper limit of 1 that
    // a finite 2 reaches.
    high.accentGain = std::numeric_limits<double>::infinity();
    high.beatGain = 2;
    high.softGain = 1.0001;
    high.soundIndex = 6;
    high.countInBars = 9;
    high.gapPlayBars = 65;
    high.gapMuteBars = 65;
    high.randomMuteProbability = 3;
    high.polyCount = 33;
    high.polySound = 6;
    high.polyGain = 4;
    high.rampMode = 3;
    high.rampTargetMicroBpm = 400'000'001;
    high.rampStepMicroBpm = 100'000'001;
    high.rampEveryBars = 129;
    // Filling the bytes with 0xff puts the levels out of range; the next two lines then straddle
    // the limit, where 4 is kept and 5 is replaced by 2, not lowered to 4.
    std::memset(high.beatLevels, 0xff, sizeof high.beatLevels);
    high.beatLevels[1] = 4;
    high.beatLevels[2] = 5;
    const MnConfig b = checkedMnConfig(high);
    EXPECT_EQ(b.tempoMicroBpm, 400'000'000);
    EXPECT_EQ(b.beatsPerBar, 32);
    EXPECT_EQ(b.subdivision, 12);
    EXPECT_EQ(b.pulseGroup, 8);
    EXPECT_EQ(b.intervalMultiplier, 2);
    EXPECT_EQ(b.swing, 0.75);
    EXPECT_EQ(b.masterGain, 1);
    EXPECT_EQ(b.accentGain, 0); // not finite
    EXPECT_EQ(b.beatGain, 1);
    EXPECT_EQ(b.softGain, 1);
    EXPECT_EQ(b.soundIndex, 0);
    EXPECT_EQ(b.countInBars, 8);
    EXPECT_EQ(b.gapPlayBars, 64);
    EXPECT_EQ(b.gapMuteBars, 64);
    EXPECT_EQ(b.randomMuteProbability, 1);
    EXPECT_EQ(b.polyCount, 32);
    EXPECT_EQ(b.polySound, 5);
    EXPECT_EQ(b.polyGain, 1);
    EXPECT_EQ(b.rampMode, 0);
    EXPECT_EQ(b.rampTargetMicroBpm, 400'000'000);
    EXPECT_EQ(b.rampStepMicroBpm, 100'000'000);
    EXPECT_EQ(b.rampEveryBars, 128);
    EXPECT_EQ(b.beatLevels[0], 2);
    EXPECT_EQ(b.beatLevels[1], 4);
    EXPECT_EQ(b.beatLevels[2], 2);
    EXPECT_EQ(b.beatLevels[31], 2);
}

TEST(MetronomeConfig, ValuesInRangeAreKeptAndTheGapCycleNeedsASoundingBar)
{
    MnConfig c{};
    c.tempoMicroBpm = 97'300'400;
    c.swing = 0.6;
    c.soundIndex = 4;
    // Muting 3 bars with 0 playing bars would never sound, so gapPlayBars is raised to 1 and the
    // mute length stays.
    c.gapMuteBars = 3;
    c.gapPlayBars = 0;
    c.randomSeed = 0xdeadbeef;
    c.beatLevels[3] = 3;
    const MnConfig checked = checkedMnConfig(c);
    EXPECT_EQ(checked.tempoMicroBpm, 97'300'400); // the engine keeps the millionths; the clock truncates
    EXPECT_EQ(checked.swing, 0.6);
    EXPECT_EQ(checked.soundIndex, 4);
    EXPECT_EQ(checked.gapPlayBars, 1);
    EXPECT_EQ(checked.gapMuteBars, 3);
    EXPECT_EQ(checked.randomSeed, 0xdeadbeefu);
    EXPECT_EQ(checked.beatLevels[3], 3);
}

} // namespace
