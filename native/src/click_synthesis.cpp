/*
 * Renders the click samples from a constant table of layer recipes. synthesiseAllClicks walks the
 * table, and synthesiseClick renders the two layers of one recipe separately and adds them. Each
 * layer is a wave under an exponential decay with a short fade at its end. Nothing is kept between
 * calls and the noise restarts from a fixed seed, so one frame rate gives the same samples each
 * time.
 */
#include "click_synthesis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pitchwell {

namespace {

constexpr ClickLayer kNone{};

// Per sound: normal, accent.
constexpr ClickRecipe kRecipes[kClickSoundCount][2] = {
    // woodblock
    {{{ClickWave::Triangle, 820, 38, 95, 0.9}, kNone}, {{ClickWave::Triangle, 1150, 38, 95, 0.9}, kNone}},
    // beep
    {{{ClickWave::Sine, 1000, 55, 38, 0.85}, kNone}, {{ClickWave::Sine, 1500, 55, 38, 0.85}, kNone}},
    // tick
    {{{ClickWave::Sine, 2000, 20, 130, 0.9}, kNone}, {{ClickWave::Sine, 2800, 20, 130, 0.9}, kNone}},
    // click
    {{{ClickWave::Noise, 0, 22, 130, 0.55}, kNone}, {{ClickWave::Noise, 0, 28, 95, 0.7}, kNone}},
    // cowbell
    {{{ClickWave::Square, 587, 85, 26, 0.35}, {ClickWave::Square, 880, 85, 34, 0.25}},
     {{ClickWave::Square, 845, 85, 26, 0.35}, {ClickWave::Square, 1260, 85, 34, 0.25}}},
    // clave
    {{{ClickWave::Sine, 1850, 45, 60, 0.8}, {ClickWave::Noise, 0, 6, 300, 0.25}},
     {{ClickWave::Sine, 2530, 45, 60, 0.8}, {ClickWave::Noise, 0, 6, 300, 0.25}}},
};

constexpr int kMinRate = 8000;
constexpr int kMaxRate = 384000;
constexpr int kFallbackRate = 48000;
constexpr int kTailFadeFrames = 64;
// Must not be zero: the xorshift steps below turn zero into zero, and the noise would become a
// constant.
constexpr std::uint32_t kNoiseSeed = 7;

} // namespace

ClickRecipe clickRecipe(int sound, bool accent)
{
    const int index = sound >= 0 && sound < kClickSoundCount ? sound : 0;
    return kRecipes[index][accent ? 1 : 0];
}

int settledClickFrameRate(double deviceRate)
{
    // isfinite stands first because NaN makes both range comparisons false and would otherwise
    // reach the cast.
    if (!std::isfinite(deviceRate) || deviceRate < kMinRate || deviceRate > kMaxRate)
        return kFallbackRate;
    return static_cast<int>(deviceRate);
}

std::vector<float> synthesiseClickLayer(const ClickLayer& layer, int frameRate)
{
    if (layer.wave == ClickWave::None)
        return {};
    // A 38 ms layer has 1824 values at 48000 and 1675 at 44100, where 1675.8 is truncated.
    const auto length = static_cast<std::size_t>(static_cast<double>(frameRate) * layer.lengthMs / 1000.0);
    std::vector<float> values(length);
    std::uint32_t noise = kNoiseSeed;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / frameRate;
        const double envelope = std::exp(-t * layer.decayPerSecond);
        const double angle = 2.0 * std::numbers::pi * layer.frequencyHz * t;
        double wave = 0;
        switch (layer.wave) {
        case ClickWave::Sine:
            wave = std::sin(angle);
            break;
        case ClickWave::Triangle:
            // asin(sin) folds the angle into a triangle between -pi/2 and pi/2; the factor 2/pi
            // scales it to -1 … 1.
            wave = std::asin(std::sin(angle)) * 2.0 / std::numbers::pi;
            break;
        case ClickWave::Square:
            wave = std::sin(angle) >= 0 ? 1.0 : -1.0;
            break;
        case ClickWave::Noise:
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // Maps the 32-bit state linearly onto -1 … 1, with 1 itself never reached.
            wave = 2.0 * static_cast<double>(noise) / 4294967296.0 - 1.0;
            break;
        case ClickWave::None:
            break;
        }
        values[i] = static_cast<float>(envelope * layer.amplitude * wave);
    }
    // A layer shorter than 64 frames is faded over its whole length: 6 ms at 8000 is 48 frames.
    const std::size_t fade = std::min<std::size_t>(length, kTailFadeFrames);
    for (std::size_t j = 0; j < fade; ++j)
        values[length - 1 - j] *= static_cast<float>(static_cast<double>(j) / static_cast<double>(fade));
    return values;
}

std::vector<float> synthesiseClick(int sound, bool accent, int frameRate)
{
    const ClickRecipe recipe = clickRecipe(sound, accent);
    std::vector<float> sum = synthesiseClickLayer(recipe.first, frameRate);
    const std::vector<float> second = synthesiseClickLayer(recipe.second, frameRate);
    // Zero for a one-layer recipe, whose second layer renders to an empty vector.
    const std::size_t shared = std::min(sum.size(), second.size());
    for (std::size_t i = 0; i < shared; ++i)
        sum[i] += second[i];
    return sum;
}

std::array<std::vector<float>, kClickSampleCount> synthesiseAllClicks(int frameRate)
{
    std::array<std::vector<float>, kClickSampleCount> samples;
    for (int sound = 0; sound < kClickSoundCount; ++sound) {
        samples[2 * sound] = synthesiseClick(sound, false, frameRate);
        samples[2 * sound + 1] = synthesiseClick(sound, true, frameRate);
    }
    return samples;
}

} // namespace pitchwell
