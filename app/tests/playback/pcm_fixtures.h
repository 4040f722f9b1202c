#pragma once

// Small sounds for the engine's tests, as WAV bytes, and helpers to read a mixed stereo buffer.

#include "core/audio/wav_format.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace pcm {

inline std::vector<std::uint8_t> wav(const std::vector<std::int16_t>& samples, int channels = 1, int rate = 44'100)
{
    return buildWav(rate, channels, std::span<const std::int16_t>(samples));
}

// `frames` frames of one constant value on every channel.
inline std::vector<std::uint8_t> constant(std::int16_t value, std::size_t frames, int channels = 1, int rate = 44'100)
{
    return wav(std::vector<std::int16_t>(frames * static_cast<std::size_t>(channels), value), channels, rate);
}

// Stereo frames whose left and right samples both count up from 0: frame i holds i.
inline std::vector<std::uint8_t> rampStereo(std::size_t frames)
{
    std::vector<std::int16_t> s(2 * frames);
    for (std::size_t i = 0; i < frames; ++i)
        s[2 * i] = s[2 * i + 1] = static_cast<std::int16_t>(i);
    return wav(s, 2);
}

inline std::vector<std::int16_t> noise(std::size_t samples, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> dist(-20'000, 20'000);
    std::vector<std::int16_t> s(samples);
    for (auto& v : s)
        v = static_cast<std::int16_t>(dist(gen));
    return s;
}

inline std::vector<std::int16_t> sine(double hz, double seconds, double amplitude, int channels = 1, int rate = 44'100)
{
    const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
    std::vector<std::int16_t> s(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate);
        for (int c = 0; c < channels; ++c)
            s[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = static_cast<std::int16_t>(std::lround(v * 32767.0));
    }
    return s;
}

inline float left(const std::vector<float>& out, std::size_t frame) { return out[2 * frame]; }
inline float right(const std::vector<float>& out, std::size_t frame) { return out[2 * frame + 1]; }

// The first frame whose channel (0 left, 1 right) is not zero; frames when there is none.
inline std::size_t firstSound(const std::vector<float>& out, int channel)
{
    const std::size_t frames = out.size() / 2;
    for (std::size_t f = 0; f < frames; ++f)
        if (out[2 * f + static_cast<std::size_t>(channel)] != 0.0f)
            return f;
    return frames;
}

} // namespace pcm
