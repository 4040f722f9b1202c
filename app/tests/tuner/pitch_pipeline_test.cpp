/*
 * Exercises the path from raw samples to a steady pitch, one stage at a time: filter coefficients,
 * filtering in blocks, period detection on a frame, and median smoothing of successive results.
 * The signals are synthesised sines and fixed-seed noise. Only the settled-sine test joins two
 * stages, feeding prefiltered samples to the detector. The prefilter and the stabilizer carry
 * state from call to call, so the order of calls matters in their tests, while each detector here
 * sees a single frame.
 */
#include "features/tuner/pitch/pitch_detector.h"
#include "features/tuner/pitch/pitch_stabilizer.h"
#include "features/tuner/pitch/streaming_biquad.h"
#include "features/tuner/pitch/tuner_prefilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// The filter angles expected below are 2π × cutoff / 44,100, so test signals have to be made at
// this same rate.
constexpr double kRate = 44'100.0;

std::vector<double> sine(double hz, double amplitude, int count, int offset = 0)
{
    std::vector<double> out(count);
    for (int i = 0; i < count; ++i)
        out[i] = amplitude * std::sin(2.0 * std::numbers::pi * hz * (i + offset) / kRate);
    return out;
}

// At 44.1 kHz these bounds correspond to periods of about 678 and 37 samples, so a 2048-sample
// frame holds three of the longest.
PitchDetector guitarDetector() { return PitchDetector(65.0, 1200.0); }

} // namespace

TEST(StreamingBiquad, CoefficientsFollowTheCookbookFormulasAtTheFixedAngles)
{
    struct Case {
        StreamingBiquad section;
        double w0;
        bool highPass;
    };
    // For 58 Hz, 2π × 58 / 44,100 = 0.0082636; for 1800 Hz the same sum gives 0.2564565.
    const Case cases[] = {{StreamingBiquad::highPass(58.0), 0.008263599723728254, true},
                          {StreamingBiquad::lowPass(1800.0), 0.2564565431501872, false}};
    for (const auto& [section, w0, highPass] : cases) {
        const double c = std::cos(w0);
        // The divisor is 1.414 and not √2: with a tolerance of 1e-15 the difference between the
        // two would fail the test.
        const double alpha = std::sin(w0) / 1.414;
        const double a0 = 1 + alpha;
        // The high-pass numerator sums to zero, so a constant input dies out; the low-pass one
        // sums to the same value as its denominator, which makes its gain at 0 Hz one.
        const double edge = highPass ? (1 + c) : (1 - c);
        EXPECT_NEAR(section.b0(), edge / 2 / a0, 1e-15) << highPass;
        EXPECT_NEAR(section.b1(), (highPass ? -edge : edge) / a0, 1e-15) << highPass;
        EXPECT_NEAR(section.b2(), edge / 2 / a0, 1e-15) << highPass;
        EXPECT_NEAR(section.a1(), -2 * c / a0, 1e-15) << highPass;
        EXPECT_NEAR(section.a2(), (1 - alpha) / a0, 1e-15) << highPass;
    }
}

TEST(TunerPrefilter, AStreamFilteredInBlocksEqualsItFilteredWhole)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<double> whole(5000);
    for (double& x : whole)
        x = noise(random);
    // The copy has to be taken before the next call overwrites the input.
    std::vector<double> chunked = whole;

    TunerPrefilter once;
    once.processInPlace(whole);
    TunerPrefilter blocks;
    // Blocks of 1, 4, 13, 40, 121, 364, 1093 and 3280 samples, then the 84 left over. The start
    // moves on by the old size before the size grows; swapping the two would skip samples.
    for (std::size_t start = 0, size = 1; start < chunked.size(); start += size, size = size * 3 + 1)
        blocks.processInPlace(std::span(chunked).subspan(start, std::min(size, chunked.size() - start)));
    for (std::size_t i = 0; i < whole.size(); ++i)
        ASSERT_DOUBLE_EQ(chunked[i], whole[i]) << i;

    // After reset the state starts from zero again: the same input gives the same output.
    std::vector<double> first = sine(440, 0.5, 300);
    std::vector<double> again = first;
    TunerPrefilter fresh;
    fresh.processInPlace(first);
    blocks.reset();
    blocks.processInPlace(again);
    EXPECT_EQ(first, again);
}

TEST(PitchDetector, ASettledSineIsFoundToAHundredthOfAHertz)
{
    // The prefilter's transient has died away after a second.
    std::vector<double> signal = sine(440.0, 0.5, 44'100 + 2048);
    TunerPrefilter prefilter;
    prefilter.processInPlace(signal);
    PitchDetector detector = guitarDetector();
    // The frame begins at sample 44,100, one second in. The period is 100.23 samples, and a whole
    // lag of 100 would read 441 Hz, so the tolerance demands a result finer than one sample.
    const PitchResult result = detector.detect(std::span(signal).last(2048));
    EXPECT_NEAR(result.frequency, 440.0, 0.01);
    EXPECT_GT(result.clarity, 0.999);
    EXPECT_LE(result.clarity, 1.0);
}

TEST(PitchDetector, FramesWithoutAClearPeriodHaveNoPitch)
{
    std::mt19937 random(11);
    std::normal_distribution<double> gauss(0.0, 1.0);
    // Noise of about 0.8 times the sine's power leaves the best key maximum near 0.55.
    std::vector<double> noisy = sine(220.0, 0.5, 2048);
    for (double& x : noisy)
        x += 0.32 * gauss(random);
    // With the threshold at zero the detector reports the clarity it would otherwise reject. The
    // two asserts then prove that this frame falls just short of 0.6, near the sine's share of the
    // power, 0.125 / (0.125 + 0.102) = 0.55.
    PitchDetector permissive(65.0, 1200.0, 0.0);
    const double best = permissive.detect(noisy).clarity;
    ASSERT_GT(best, 0.5);
    ASSERT_LT(best, 0.6);

    struct Case {
        const char* what;
        std::vector<double> frame;
    };
    // Each frame breaks one condition. The 0.3 offset lifts the first frame's raw RMS to about
    // 0.3, so it counts as quiet only once the mean is gone; 255 samples is one below the minimum.
    const Case cases[] = {
        {"RMS 0.002 after the mean is taken out", [] {
             auto s = sine(440.0, 0.002 * std::sqrt(2.0), 2048);
             for (double& x : s)
                 x += 0.3;
             return s;
         }()},
        {"every sample equal", std::vector<double>(2048, 0.4)},
        {"best key maximum below 0.6", noisy},
        {"fewer than 256 samples", sine(440.0, 0.5, 255)},
    };
    for (const auto& [what, frame] : cases) {
        PitchDetector detector = guitarDetector();
        EXPECT_EQ(detector.detect(frame), PitchResult::none()) << what;
    }
}

TEST(PitchDetector, AStrongSecondHarmonicDoesNotLiftTheNoteAnOctave)
{
    // At half the period the second harmonic reaches only (4 − 1) / (4 + 1) = 0.6 of the full
    // period's value, below the 0.9 rule, so the full period wins.
    std::vector<double> frame = sine(110.0, 0.2, 2048);
    // Double the amplitude is four times the power, which gives the 4 and the 1 above. Half a
    // period turns the fundamental upside down, hence the minus sign.
    const std::vector<double> second = sine(220.0, 0.4, 2048);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] += second[i];
    PitchDetector detector = guitarDetector();
    EXPECT_NEAR(detector.detect(frame).frequency, 110.0, 0.2);
}

TEST(PitchStabilizer, AnOutlierIsAnsweredByTheMedianWithItsOwnClarity)
{
    PitchStabilizer stabilizer;
    for (double hz : {220.0, 221.0, 219.0})
        EXPECT_EQ(stabilizer.process({hz, 0.9}).frequency, hz);
    // The 440 is already in the history when the median is taken: 219, 220, 221, 440 gives 221,
    // whereas the first three alone would give 220.
    EXPECT_EQ(stabilizer.process({440.0, 0.97}), (PitchResult{221.0, 0.97}));
    // The history keeps the raw 440, not the 221 that was answered.
    EXPECT_EQ(stabilizer.history(), (std::vector<double>{220, 221, 219, 440}));
    // Median of four is the upper middle value, 221; 222 is 7.8 cents from it.
    EXPECT_EQ(stabilizer.process({222.0, 0.8}), (PitchResult{222.0, 0.8}));
}

TEST(PitchStabilizer, TwoPitchlessFramesKeepTheHistoryAndTheThirdForgetsIt)
{
    PitchStabilizer stabilizer;
    stabilizer.process({220.0, 1.0});
    stabilizer.process({220.0, 1.0});
    EXPECT_EQ(stabilizer.process(PitchResult::none()), PitchResult::none());
    stabilizer.process(PitchResult::none());
    EXPECT_EQ(stabilizer.history().size(), 2u);
    // A pitch in between starts the count again.
    stabilizer.process({220.0, 1.0});
    stabilizer.process(PitchResult::none());
    stabilizer.process(PitchResult::none());
    EXPECT_EQ(stabilizer.history().size(), 3u);
    stabilizer.process(PitchResult::none());
    EXPECT_TRUE(stabilizer.history().empty());
    // With no history left, an octave higher is taken as it comes.
    EXPECT_EQ(stabilizer.process({440.0, 1.0}).frequency, 440.0);
}

TEST(PitchStabilizer, KeepsOnlyTheLastFiveFrequencies)
{
    PitchStabilizer stabilizer;
    // The leading 100 is the marker: a history of six would still begin with it.
    for (double hz : {100.0, 200.0, 200.0, 200.0, 200.0, 200.0})
        stabilizer.process({hz, 1.0});
    EXPECT_EQ(stabilizer.history(), (std::vector<double>(5, 200.0)));
    stabilizer.reset();
    EXPECT_TRUE(stabilizer.history().empty());
}
