/*
 * Checks how frequencies round to keys, including values that have no key, and that an empty chord
 * gets a finished, empty answer without an engine worker.
 */
#include "core/soundfont/soundfont_engine.h"
#include "core/soundfont/soundfont_tones.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

namespace {

TEST(FreqToMidi, AnswersTheNearestKey)
{
    // 452 Hz lies 0.47 semitones above key 69 and 453 Hz 0.50 and a little more, so they fall on
    // either side of the rounding. Results are not limited to 0–127.
    const std::pair<double, int> cases[] = {{440.0, 69},  {261.63, 60}, {452.0, 69},  {453.0, 70},
                                            {27.5, 21},   {8.0, 0},     {20'000.0, 135}, {1.0, -36}};
    for (const auto& [hz, key] : cases)
        EXPECT_EQ(freqToMidi(hz), key) << hz;
    // Values no key stands for still convert without undefined behaviour.
    EXPECT_EQ(freqToMidi(0.0), INT_MIN);
    EXPECT_EQ(freqToMidi(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(freqToMidi(-5.0), 0);
}

TEST(RenderSfChordWav, NoKeysAnswersNoneWithoutStartingTheEngine)
{
    SoundFontEngine engine(QStringLiteral("/nonexistent/bank.sf2"));
    const auto answer = renderSfChordWav(engine, {}, 0, 90);
    EXPECT_TRUE(answer.isFinished());
    EXPECT_FALSE(answer.result());
    EXPECT_EQ(engine.workersStarted(), 0);
}

} // namespace
