#pragma once
// The metronome's six synthesised click sounds, each in a normal and an accent variant of one or two
// decaying oscillator or noise layers. Qt-free and independent of the audio layer, so the application
// can compile this same source for its own click files instead of keeping a second copy of the recipes.

#include <array>
#include <cstdint>
#include <vector>

namespace pitchwell {

enum class ClickWave : std::uint8_t { None, Sine, Triangle, Square, Noise };

struct ClickLayer {
    ClickWave wave = ClickWave::None;
    double frequencyHz = 0;
    double lengthMs = 0;
    double decayPerSecond = 0;
    double amplitude = 0;
};

struct ClickRecipe {
    ClickLayer first;
    ClickLayer second; // wave None: the sound has one layer
};

inline constexpr int kClickSoundCount = 6;
inline constexpr int kClickSampleCount = 2 * kClickSoundCount;

// The recipe of `sound` (0 woodblock … 5 clave; any other number is the woodblock).
ClickRecipe clickRecipe(int sound, bool accent);

// The device's rate when finite and within 8000 … 384000, else 48000.
int settledClickFrameRate(double deviceRate);

// One layer: truncated length, enveloped wave, 64-frame tail fade (the last value is exactly 0).
std::vector<float> synthesiseClickLayer(const ClickLayer& layer, int frameRate);

// One sample: layer 1's length, layer 2 added where it has values, neither faded nor clipped after the sum.
std::vector<float> synthesiseClick(int sound, bool accent, int frameRate);

// Sounds 0 … 5 in order, normal then accent: index 2 × sound + (accent ? 1 : 0).
std::array<std::vector<float>, kClickSampleCount> synthesiseAllClicks(int frameRate);

} // namespace pitchwell
