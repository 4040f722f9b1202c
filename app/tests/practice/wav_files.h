/*
 * Builds, writes, reads back and measures 16-bit samples for the audio tests. Writing goes through
 * buildWav and reading through parseWav, so a round trip exercises both; craftedWav instead alters
 * a built header to describe a format its samples do not have. Sample lists are interleaved, and
 * the measuring ranges count samples, not frames.
 */
#pragma once

// WAV files for the audio tests: write samples, read them back, craft headers parseWav must refuse.

#include "core/audio/wav_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace wavfiles {

using Samples = std::vector<std::int16_t>;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, not an error.
inline Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed ASSERT returns from this function only; the calling test carries on with the
    // failure recorded.
    ASSERT_TRUE(out.good()) << path;
}

inline void writeWav(const std::string& path, const Samples& samples, int rate = 44'100, int channels = 1)
{
    writeBytes(path, buildWav(rate, channels, std::span<const std::int16_t>(samples)));
}

// A file as the tests see it: its format and its interleaved samples.
struct Wav {
    int rate = 0;
    int channels = 0;
    Samples samples;
    // Needs channels above zero, which a default Wav does not have. Six stereo samples make 3
    // frames.
    std::size_t frames() const { return samples.size() / static_cast<std::size_t>(channels); }
};

inline std::optional<Wav> readWav(const std::string& path)
{
    const Bytes bytes = readBytes(path);
    const auto wav = parseWav(bytes);
    if (!wav)
        return std::nullopt;
    Wav out{.rate = wav->sampleRate, .channels = wav->channels, .samples = Samples(wav->pcm.size() / 2)};
    for (std::size_t i = 0; i < out.samples.size(); ++i)
        out.samples[i] = wavSampleAt(wav->pcm, i);
    return out;
}

// A canonical header whose fmt fields say what the caller wants (0 channels, 1 Hz, 24 bits …).
inline Bytes craftedWav(int channels, std::uint32_t rate, int bits, const Samples& samples)
{
    // Only the channel, rate and bits fields are patched; byte rate and block align keep their
    // mono 44,100 Hz values. The fields are little-endian, so 48,000 (0xBB80) is stored as 80 BB
    // 00 00.
    Bytes b = buildWav(44'100, 1, std::span<const std::int16_t>(samples));
    b[22] = static_cast<std::uint8_t>(channels);
    b[23] = static_cast<std::uint8_t>(channels >> 8);
    for (int i = 0; i < 4; ++i)
        b[24 + i] = static_cast<std::uint8_t>(rate >> (8 * i));
    b[34] = static_cast<std::uint8_t>(bits);
    return b;
}

inline Samples constant(std::size_t n, std::int16_t value) { return Samples(n, value); }

// An amplitude of 1.0 peaks at 32,767; anything larger can leave the 16-bit range.
inline Samples sine(double freq, double amplitude, std::size_t n, int rate = 44'100)
{
    Samples out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::int16_t>(
            std::round(amplitude * 32767.0 * std::sin(2 * std::numbers::pi * freq * static_cast<double>(i) / rate)));
    return out;
}

// Full scale is 32,768 here, so a constant 16,384 gives exactly 0.5. An empty or reversed range
// gives 0 instead of dividing by zero.
inline double rms(const Samples& s, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    to = std::min(to, s.size());
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += (s[i] / 32768.0) * (s[i] / 32768.0);
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

inline int peakOf(const Samples& s, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    int peak = 0;
    // Widening to int first lets −32,768 count as 32,768, which 16 bits cannot hold.
    for (std::size_t i = from; i < std::min(to, s.size()); ++i)
        peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    return peak;
}

} // namespace wavfiles
