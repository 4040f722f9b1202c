#include "features/practice/dsp/dsp.h"

#include "wav_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace {

using wavfiles::Samples;

// What a sample becomes when it passes an active chain unchanged: read at 1/32,768, written at 32,767.
std::int16_t requantised(std::int16_t s) { return static_cast<std::int16_t>(std::round(s / 32768.0 * 32767.0)); }

Samples impulse(std::size_t n, std::int16_t value, std::size_t at = 0)
{
    Samples s(n, 0);
    s[at] = value;
    return s;
}

// Gain in dB of a steady sine after the chain, measured away from the filters' settling.
double gainDb(const EffectSettings& fx, double freq)
{
    const Samples in = wavfiles::sine(freq, 0.25, 44'100);
    const Samples out = applyTrackEffects(in, fx);
    return 20 * std::log10(wavfiles::rms(out, 22'050, 44'100) / wavfiles::rms(in, 22'050, 44'100));
}

TEST(TrackEffectsChain, InactiveSettingsOrEmptyInputReturnTheSameList)
{
    Samples in = wavfiles::sine(440, 0.5, 1000);
    const std::int16_t* storage = in.data();
    const Samples out = applyTrackEffects(std::move(in), EffectSettings{});
    EXPECT_EQ(out.data(), storage);

    EXPECT_TRUE(applyTrackEffects({}, EffectSettings{.reverb = 0.5, .delayMs = 100}).empty());
}

struct RequantiseCase {
    const char* name;
    EffectSettings fx;
};
void PrintTo(const RequantiseCase& c, std::ostream* os) { *os << c.name; }
class NoOpStages : public ::testing::TestWithParam<RequantiseCase> {};

TEST_P(NoOpStages, OnlyRequantiseAtThe32767Scale)
{
    // Up to 0.88 of full scale a sample is only re-quantised; above, the soft clip bends it (1.0 → 0.9559).
    const Samples in{0, 1, -1, 1000, -1000, 20'000, 28'835, -28'835, 32'767, -32'768};
    const Samples out = applyTrackEffects(in, GetParam().fx);
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], requantised(in[i])) << "sample " << in[i];
    EXPECT_EQ(out[8], 31'320);
    EXPECT_EQ(out[9], -31'320);
}

INSTANTIATE_TEST_SUITE_P(Chain, NoOpStages,
                         ::testing::Values(RequantiseCase{"chorusWithoutAmount", {.modType = "chorus", .modAmount = 0}},
                                           RequantiseCase{"unknownTone", {.tone = "foo"}},
                                           RequantiseCase{"unknownModulation", {.modType = "phaser"}}));

TEST(TrackEffectsChain, FullScaleNeverComesBackAsMinus32768)
{
    Samples square(4410);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 50) % 2 ? 32'767 : -32'768;
    const Samples out = applyTrackEffects(square, {.compress = 1.0});
    for (const std::int16_t s : out)
        ASSERT_GT(s, -32'768);
    // 9 dB of make-up before the compressor catches up drives the soft clip right up to full scale.
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32'767);
}

TEST(TrackEffectsChain, EchoTailIsFourPeriodsAndTrimsSilence)
{
    // Four echoes of a loud block survive to the very end of the 44,100-sample tail.
    const Samples loud = wavfiles::constant(1000, 16'384);
    EXPECT_EQ(applyTrackEffects(loud, {.delayMs = 250}).size(), 1000u + 44'100u);

    // An impulse echoing every 441 samples: 0.5 × 0.3 × 0.35^5 is the last echo above 0.0003 and
    // ends the list, inside the 1,764-sample tail.
    const Samples out = applyTrackEffects(impulse(1000, 16'384), {.delayMs = 10, .delayFeedback = 0.35});
    EXPECT_EQ(out.size(), 6u * 441 + 1);
    EXPECT_EQ(out.back(), 26); // 0.5 × 0.3 × 0.35^5 × 32,767
}

TEST(TrackEffectsChain, ReverbTailDependsOnSizeAndIsTrimmed)
{
    const Samples noise = [] {
        Samples s(44'100);
        std::uint32_t x = 1;
        for (auto& v : s) {
            x = x * 1664525u + 1013904223u;
            v = static_cast<std::int16_t>(static_cast<std::int32_t>(x >> 16) - 32'768) / 2;
        }
        return s;
    }();
    // Room size 1.0 rings past its 2.2 s tail, so nothing is trimmed.
    EXPECT_EQ(applyTrackEffects(noise, {.reverb = 0.4, .reverbSize = 1.0}).size(), 44'100u + 97'020u);
    // At size 0.5 it dies inside the 74,970-sample tail: trailing values below 0.0003 are dropped.
    const Samples out = applyTrackEffects(noise, {.reverb = 0.4, .reverbSize = 0.5});
    EXPECT_GT(out.size(), 44'100u + 20'000u);
    EXPECT_LT(out.size(), 44'100u + 74'970u);
    EXPECT_GE(std::abs(out.back()), 10); // 0.0003 × 32,767 rounds to 10
}

struct EchoCase {
    const char* name;
    double feedback;
    double mix;
    // The impulse (0.5) and its first two echoes, 441 samples apart.
    std::int16_t at0, at441, at882;
};
void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }
class EchoSettings : public ::testing::TestWithParam<EchoCase> {};

TEST_P(EchoSettings, ClampFeedbackAndUseMixUnchanged)
{
    const EchoCase& c = GetParam();
    const Samples out = applyTrackEffects(impulse(2000, 16'384), {.delayMs = 10, .delayFeedback = c.feedback, .delayMix = c.mix});
    EXPECT_EQ(out[0], c.at0);
    EXPECT_EQ(out[441], c.at441);
    EXPECT_EQ(out[882], c.at882);
}

INSTANTIATE_TEST_SUITE_P(
    Chain, EchoSettings,
    ::testing::Values(
        // 0.5 × 32,767 = 16,383.5; echoes 0.5 × 0.85^k at the 32,767 scale.
        EchoCase{"feedbackAboveRangeIs085", 1.2, 1.0, 0, 16'384, 13'926},
        EchoCase{"negativeFeedbackIsZero", -0.5, 1.0, 0, 16'384, 0},
        EchoCase{"halfMix", 0.5, 0.5, 8'192, 8'192, 4'096},
        // The doubled echo (1.0) goes through the soft clip: 0.88 + 0.12 × (1 − e^−1).
        EchoCase{"mixAboveOneInvertsTheDrySignal", 0.0, 2.0, -16'384, 31'320, 0}));

TEST(TrackEffectsChain, CompressorSettlesAtThresholdRatioAndMakeUp)
{
    for (const double c : {0.25, 0.5, 1.0}) {
        const double x = 0.5;
        const Samples out = applyTrackEffects(wavfiles::constant(44'100, 16'384), {.compress = c});
        const double threshold = std::pow(10.0, (-6 - 18 * c) / 20);
        const double ratio = 2 + 6 * c;
        const double makeUp = std::pow(10.0, (6 * c + 3) / 20);
        const double expected = x * std::pow(x / threshold, 1 / ratio - 1) * makeUp;
        EXPECT_NEAR(out.back() / 32767.0, expected, 0.002) << "compress " << c;
    }
}

TEST(TrackEffectsChain, ChorusDelaysAnImpulseBy22To28Ms)
{
    const Samples out = applyTrackEffects(impulse(4000, 16'384), {.modType = "chorus", .modAmount = 1.0});
    EXPECT_EQ(out[0], 8'192); // dry × (1 − 0.5)
    int wet = 0;
    for (std::size_t i = 1; i < out.size(); ++i) {
        if (out[i] == 0)
            continue;
        EXPECT_GE(i, 970u); // 22 ms
        EXPECT_LE(i, 1236u); // 28 ms and the next sample of the interpolation
        wet += out[i];
    }
    // Half the impulse, stretched by the moving read position: the delay grows by about 0.0113 samples per
    // sample (6 ms depth at 0.6 Hz), so the interpolated reads add up to 1 / (1 − 0.0113) of it.
    EXPECT_NEAR(wet, 8'192 / (1 - 0.011259), 3);
}

TEST(TrackEffectsChain, FlangerFeedsBack)
{
    const Samples out = applyTrackEffects(impulse(4000, 16'384), {.modType = "flanger", .modAmount = 1.0});
    // First pass between 3 and 5.5 ms, a second one (feedback 0.5) about twice as late.
    int first = 0, second = 0;
    for (std::size_t i = 1; i < out.size(); ++i) {
        if (i >= 132 && i <= 244)
            first += std::abs(out[i]);
        else if (i >= 264 && i <= 490)
            second += std::abs(out[i]);
    }
    EXPECT_NEAR(first, 0.6 * 16'384, 40);
    EXPECT_NEAR(second, 0.6 * 0.5 * 16'384, 200);
}

struct ToneCase {
    const char* name;
    EffectSettings fx;
    double freq;
    double minDb, maxDb;
};
void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.name; }
class ToneShapes : public ::testing::TestWithParam<ToneCase> {};

TEST_P(ToneShapes, ShapeTheSpectrum)
{
    const ToneCase& c = GetParam();
    const double db = gainDb(c.fx, c.freq);
    EXPECT_GE(db, c.minDb);
    EXPECT_LE(db, c.maxDb);
}

INSTANTIATE_TEST_SUITE_P(
    Chain, ToneShapes,
    ::testing::Values(ToneCase{"cleanupRemovesRumble", {.cleanup = true}, 20, -25, -20},
                      ToneCase{"cleanupHalfPowerAt80Hz", {.cleanup = true}, 80, -3.3, -2.7},
                      ToneCase{"cleanupLeavesVoice", {.cleanup = true}, 1000, -0.1, 0.1},
                      ToneCase{"warmLiftsBassBy3Db", {.tone = "warm"}, 40, 2.8, 3.1},
                      ToneCase{"warmDipsAirBy2_5Db", {.tone = "warm"}, 16'000, -2.6, -2.3},
                      ToneCase{"brightPeaksAt4k", {.tone = "bright"}, 4000, 3.5, 4.5},
                      ToneCase{"brightLeavesBass", {.tone = "bright"}, 100, -0.1, 0.1},
                      ToneCase{"radioCutsBass", {.tone = "radio"}, 100, -100, -20},
                      ToneCase{"radioCutsTreble", {.tone = "radio"}, 12'000, -100, -15},
                      ToneCase{"radioLiftsMids", {.tone = "radio"}, 1500, 4.0, 5.5}));

} // namespace
