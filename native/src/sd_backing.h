#pragma once
// The take device's backing track: a 16-bit PCM WAV file of one or two channels converted in
// memory to interleaved 44100 Hz stereo floats, so that playback is a plain copy.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pitchwell {

inline constexpr std::int64_t kBackingMinFileBytes = 45;
inline constexpr std::int64_t kBackingMaxFileBytes = 734003200;
// The most a legal 44100 Hz stereo file of the largest size gives; a low-rate file of that size
// would convert to billions of frames, so a longer conversion is refused instead of exhausting memory.
inline constexpr std::int64_t kBackingMaxFrames = kBackingMaxFileBytes / 4;

struct BackingFormat {
    bool haveData = false;
    unsigned channels = 0;
    std::uint32_t sampleRate = 0;
    unsigned bitsPerSample = 0;
    std::size_t dataStart = 0;
    std::size_t dataBytes = 0; // as dataChunkBytes (wav_data_size.h) reads the chunk
};

// Walks the chunks of a whole RIFF/WAVE file in memory (the last chunk of a kind counts, a pad
// byte follows an odd size). False when the first twelve bytes are not RIFF…WAVE.
bool parseBackingFormat(const unsigned char* bytes, std::size_t size, BackingFormat& out);

// Frames of the 44100 Hz stereo conversion of `sourceFrames` frames at `sampleRate`.
std::int64_t convertedBackingFrames(std::int64_t sourceFrames, std::uint32_t sampleRate);

// Linear interpolation of 16-bit little-endian samples to 44100 Hz stereo; `out` receives
// 2 × convertedBackingFrames() floats. A mono source feeds both channels.
void convertBacking(const unsigned char* samples, std::int64_t sourceFrames, unsigned channels,
                    std::uint32_t sampleRate, std::vector<float>& out);

// Loads the backing at `path` (UTF-8). A null or empty path loads nothing and succeeds. False for
// a file that cannot be used: missing, outside 45 … 734003200 bytes, not RIFF/WAVE, without
// data, not 16-bit, not mono or stereo, below 8000 Hz, too long once converted, or too large to
// allocate. `out` is emptied first.
bool loadBacking(const char* path, std::vector<float>& out);

} // namespace pitchwell
