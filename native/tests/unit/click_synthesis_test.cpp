// The six click sounds: lengths, frame-rate rule, tail fade, layer sum and reproducible noise.

#include "click_synthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

using namespace pitchwell;

// A length of 28 ms at 44100 Hz is 1234.8 frames, so the expected 1234 holds only if the fraction
// is cut off; rounding would give 1235. The 48000 Hz rows come out whole, for example 38 × 48 =
// 1824.
TEST(ClickSynthesis, LengthsAreTruncatedFromTheRateAndTheRecipe)
{
    struct Case {
        int sound;
        bool accent;
        int rate;
        std::size_t frames;
    };
    const Case cases[] = {
        {0, false, 48000, 1824}, {0, true, 48000, 1824}, {2, false, 48000, 960},  {4, true, 48000, 4080},
        {1, false, 44100, 2425}, {3, false, 44100, 970}, {3, true, 44100, 1234}, {5, false, 8000, 360},
        {99, false, 48000, 1824}, {-1, true, 48000, 1824}, // unknown numbers build the woodblock
    };
    for (const Case& c : cases)
        EXPECT_EQ(synthesiseClick(c.sound, c.accent, c.rate).size(), c.frames)
            << "sound " << c.sound << " accent " << c.accent << " rate " << c.rate;
}

// Both ends of the range count as supported: 8000 and 384000 come back unchanged, while 7999 falls
// back to 48000. NaN compares false with everything, so a check that only asks "too low or too
// high?" would let it through; the range has to be asked for positively.
TEST(ClickSynthesis, FrameRateFallsBackOutsideTheSupportedRange)
{
    const std::pair<double, int> cases[] = {
        {0, 48000},     {500000, 48000}, {7999, 48000},  {8000, 8000}, {384000, 384000}, {44100, 44100},
        {-44100, 48000}, {std::numeric_limits<double>::quiet_NaN(), 48000},
        {std::numeric_limits<double>::infinity(), 48000},
    };
    for (const auto& [device, settled] : cases)
        EXPECT_EQ(settledClickFrameRate(device), settled) << device;
}

TEST(ClickSynthesis, EveryLayerEndsExactlyAtZero)
{
    // The low rate matters for short layers: one that takes 288 frames at 48000 Hz has only 48 at
    // 8000 Hz, so its fade covers the whole layer instead of 64 frames.
    for (int rate : {8000, 44100, 48000, 96000}) {
        for (int sound = 0; sound < kClickSoundCount; ++sound) {
            for (bool accent : {false, true}) {
                const ClickRecipe recipe = clickRecipe(sound, accent);
                for (const ClickLayer& layer : {recipe.first, recipe.second}) {
                    if (layer.wave == ClickWave::None)
                        continue;
                    const std::vector<float> values = synthesiseClickLayer(layer, rate);
                    ASSERT_FALSE(values.empty());
                    EXPECT_EQ(values.back(), 0.0f) << "sound " << sound << " accent " << accent << " rate " << rate;
                    // The fade reaches back K = min(N, 64) frames, no further.
                    const ClickLayer unfaded{layer.wave, layer.frequencyHz, layer.lengthMs + 100, layer.decayPerSecond,
                                             layer.amplitude};
                    // The same layer made 100 ms longer has its own fade well past frame n, even
                    // at 8000 Hz where 100 ms is 800 frames. Its first n values therefore serve as
                    // the unfaded reference.
                    const std::vector<float> longer = synthesiseClickLayer(unfaded, rate);
                    const std::size_t n = values.size();
                    const std::size_t fade = std::min<std::size_t>(n, 64);
                    // Without this guard n - fade - 1 would wrap around as an unsigned value
                    // whenever the layer is no longer than its fade.
                    if (n > fade) {
                        EXPECT_EQ(values[n - fade - 1], longer[n - fade - 1]);
                    }
                    // The gain falls in steps of 1/K and reaches 0 on the last frame, so the frame
                    // before it keeps 1/K of its value, which is 1/64 for a long layer.
                    EXPECT_NEAR(values[n - 2], longer[n - 2] / static_cast<float>(fade), 1e-7f)
                        << "sound " << sound << " accent " << accent << " rate " << rate;
                }
            }
        }
    }
}

TEST(ClickSynthesis, ValuesFollowTheWaveFormulas)
{
    // Frame 100 at 48000, worked out independently.
    EXPECT_NEAR(synthesiseClick(0, false, 48000)[100], -0.6153286651, 1e-6); // triangle 820 Hz
    // At frame 100 both the decay and the sum of the two layers already show in the value, so a
    // change to either one moves it.
    EXPECT_NEAR(synthesiseClick(4, true, 48000)[100], -0.5644502622, 1e-6);  // two squares summed, unclipped
    // The first noise value: xorshift from 7 gives 1892583.
    EXPECT_NEAR(synthesiseClick(3, false, 48000)[0], -0.5495152836, 1e-6);
}

// The sine layer is built alone and compared with the full click, so whatever differs must come
// from the noise layer. At 48000 Hz its 288 frames last 6 ms.
TEST(ClickSynthesis, ClaveNoiseOccupiesOnlyItsFirstFramesAndRepeats)
{
    const std::vector<float> clave = synthesiseClick(5, false, 48000);
    const std::vector<float> sine = synthesiseClickLayer(clickRecipe(5, false).first, 48000);
    ASSERT_EQ(clave.size(), sine.size());
    int differing = 0;
    for (std::size_t i = 0; i < 288; ++i)
        differing += clave[i] != sine[i] ? 1 : 0;
    // Not all 288 frames can differ: the noise fades to exactly zero on its last frame, so the
    // click equals the sine there.
    EXPECT_GT(differing, 200);
    for (std::size_t i = 288; i < clave.size(); ++i)
        ASSERT_EQ(clave[i], sine[i]) << i;

    // Every noise layer restarts its generator: two builds, and the accent's identical noise, agree.
    EXPECT_EQ(synthesiseClick(5, false, 48000), clave);
    const std::vector<float> accent = synthesiseClick(5, true, 48000);
    const std::vector<float> accentSine = synthesiseClickLayer(clickRecipe(5, true).first, 48000);
    // The noise is recovered by subtracting the sine from the sum. Rounding differs between the
    // two sums, hence a tolerance instead of equality.
    for (std::size_t i = 0; i < 288; ++i)
        EXPECT_NEAR(accent[i] - accentSine[i], clave[i] - sine[i], 1e-6) << i;
}

// The index is 2 × sound, plus 1 for the accent, so the accent of sound 3 is entry 7. Code that
// picks a click by number depends on this order.
TEST(ClickSynthesis, AllClicksAreOrderedSoundThenVariant)
{
    const auto all = synthesiseAllClicks(44100);
    for (int sound = 0; sound < kClickSoundCount; ++sound) {
        EXPECT_EQ(all[2 * sound], synthesiseClick(sound, false, 44100)) << sound;
        EXPECT_EQ(all[2 * sound + 1], synthesiseClick(sound, true, 44100)) << sound;
    }
    // This keeps the loop from passing on a build that ignores the accent flag.
    EXPECT_NE(all[0], all[1]);
}

} // namespace
