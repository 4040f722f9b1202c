#pragma once

// The one definition of the app's WAV format: 16-bit little-endian PCM behind a RIFF/WAVE header.
// Plain C++ (no Qt), so audio workers and the Qt-free DSP use the same reader and writer as the UI.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Rates a file may declare and still be read: anything else (a crafted header saying 1 Hz, or
// 4 GHz) would make the resamplers and duration maths ask for absurd amounts of memory.
inline constexpr int kWavMinSampleRate = 8'000;
inline constexpr int kWavMaxSampleRate = 384'000;

// What parseWav found. pcm views the parsed bytes (no copy) and stays valid as long as they do.
struct WavData {
    int sampleRate = 44'100;
    int channels = 1;
    int bitsPerSample = 16;
    std::span<const std::uint8_t> pcm{};

    int bytesPerFrame() const { return channels * 2; }
};

inline constexpr std::size_t kWavHeaderBytes = 44;

// The canonical header of a 16-bit PCM file whose data chunk holds pcmBytes, for writers that fill
// the samples in place.
void writeWavHeader(std::span<std::uint8_t, kWavHeaderBytes> at, int sampleRate, int channels, std::size_t pcmBytes);

// The canonical 44-byte header followed by a copy of pcm. Validates nothing and adds no pad byte;
// callers hand it whole 16-bit frames.
std::vector<std::uint8_t> buildWav(int sampleRate, int channels, std::span<const std::uint8_t> pcm);
// The same for samples already in memory (written little-endian).
std::vector<std::uint8_t> buildWav(int sampleRate, int channels, std::span<const std::int16_t> samples);

// A writer cut off mid-take leaves its data chunk's size as the last header update had it: 0, the
// 0xFFFFFFFF of a streaming writer, or a size the file never reached once a power cut drops the
// tail. Such a chunk is the last one and its samples run to the last whole frame in the file; a size
// inside the file stands. `present` counts the bytes from the chunk's samples to the end of the
// file and `head` holds the first of them (up to 8): after a 0 size they tell a chunk that follows
// (an empty take with a tag behind it) from samples. Every WAV reader sizes its data through these.
bool wavDataRunsToEnd(std::uint32_t declared, std::uint64_t present, std::span<const std::uint8_t> head);
// The sample bytes of that data chunk under the rule above; frameBytes must be above 0.
std::uint64_t wavDataBytes(std::uint32_t declared, std::uint64_t present, std::span<const std::uint8_t> head,
                           std::uint64_t frameBytes);

// The format and sample bytes of a RIFF/WAVE file, or nullopt when it is not a usable 16-bit PCM file:
// shorter than 12 bytes, not RIFF/WAVE, no data chunk, not 16 bits per sample, 0 channels, or a rate
// outside kWavMinSampleRate..kWavMaxSampleRate. The data chunk is sized by wavDataBytes. Never reads
// outside bytes and never throws.
std::optional<WavData> parseWav(std::span<const std::uint8_t> bytes);

// Sample i of little-endian interleaved 16-bit PCM; i must lie below pcm.size() / 2.
inline std::int16_t wavSampleAt(std::span<const std::uint8_t> pcm, std::size_t i)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
}
