/*
 * Reads a WAV file whole, walks its chunks for the format and the sample data, then resamples to
 * interleaved stereo floats. loadBacking runs these steps in order and checks the parsed fields in
 * between, because parseBackingFormat also succeeds on a file without data or with another sample
 * format. Nothing is kept between calls; the result lives only in the caller's vector.
 */
#include "sd_backing.h"

#include "wav_data_size.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace pitchwell {

namespace {

constexpr double kOutputRate = 44100.0;
constexpr std::uint32_t kMinRate = 8000;

std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t u32(const unsigned char* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// The index counts single samples, not frames. Dividing by 32768 maps -32768 to exactly -1.0 and
// 32767 to just under 1.0.
double sampleAt(const unsigned char* samples, std::int64_t index)
{
    return static_cast<double>(static_cast<std::int16_t>(u16(samples + 2 * index))) / 32768.0;
}

bool readWholeFile(const char* path, std::vector<unsigned char>& bytes)
{
    std::FILE* file = std::fopen(path, "rbe");
    if (!file)
        return false;
    struct stat info {};
    // The size is checked before the buffer is allocated, and only regular files pass, since
    // st_size of a pipe does not tell how much can be read.
    bool ok = ::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= kBackingMinFileBytes &&
              info.st_size <= kBackingMaxFileBytes;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    return ok;
}

} // namespace

bool parseBackingFormat(const unsigned char* bytes, std::size_t size, BackingFormat& out)
{
    out = BackingFormat{};
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return false;
    std::uint32_t declared = 0;
    // 64 bits wide, so that adding a chunk size near 4 GiB cannot wrap and send the walk
    // backwards.
    std::uint64_t pos = 12;
    while (pos + 8 <= size) {
        const unsigned char* header = bytes + pos;
        const std::uint32_t chunkSize = u32(header + 4);
        const std::uint64_t body = pos + 8;
        // The fields read reach byte 15 of the body, so a fmt chunk cut off before that is passed
        // over and the fields stay as they were.
        if (std::memcmp(header, "fmt ", 4) == 0 && body + 16 <= size) {
            out.channels = u16(bytes + body + 2);
            out.sampleRate = u32(bytes + body + 4);
            out.bitsPerSample = u16(bytes + body + 14);
        } else if (std::memcmp(header, "data", 4) == 0) {
            out.haveData = true;
            out.dataStart = static_cast<std::size_t>(body);
            declared = chunkSize;
            // Past a cut-off chunk lie samples, never chunks.
            if (dataRunsToEnd(chunkSize, size - body, bytes + body, std::min<std::uint64_t>(8, size - body)))
                break;
        }
        pos = body + chunkSize + (chunkSize & 1U);
    }
    // Sized after the walk because the frame size needs the channel count, and a fmt chunk may
    // follow the data. Without one the count is 0 and is taken as 1, which keeps the frame size
    // above zero.
    if (out.haveData) {
        const std::uint64_t present = size - out.dataStart;
        const std::uint64_t frameBytes = 2 * std::uint64_t{std::max(out.channels, 1U)};
        out.dataBytes = static_cast<std::size_t>(dataChunkBytes(declared, present, bytes + out.dataStart,
                                                                std::min<std::uint64_t>(8, present), frameBytes));
    }
    return true;
}

std::int64_t convertedBackingFrames(std::int64_t sourceFrames, std::uint32_t sampleRate)
{
    if (sourceFrames <= 0 || sampleRate == 0)
        return 0;
    const double ratio = kOutputRate / static_cast<double>(sampleRate);
    // A partial last frame is cut off: 101 frames at 88200 Hz give 50.5, so 50.
    return static_cast<std::int64_t>(std::trunc(static_cast<double>(sourceFrames) * ratio));
}

void convertBacking(const unsigned char* samples, std::int64_t sourceFrames, unsigned channels,
                    std::uint32_t sampleRate, std::vector<float>& out)
{
    const std::int64_t frames = convertedBackingFrames(sourceFrames, sampleRate);
    out.assign(static_cast<std::size_t>(frames) * 2, 0.0f);
    const double ratio = kOutputRate / static_cast<double>(sampleRate);
    const std::int64_t last = sourceFrames - 1;
    for (std::int64_t i = 0; i < frames; ++i) {
        // At 22050 Hz, output frame 3 lies at 1.5, midway between source frames 1 and 2. With 100
        // source frames, output frame 199 lies at 99.5; both neighbours are then frame 99, so the
        // last sample is held.
        const double p = static_cast<double>(i) / ratio;
        const std::int64_t w = std::min(static_cast<std::int64_t>(p), last);
        const std::int64_t next = std::min(w + 1, last);
        const double frac = p - static_cast<double>(w);
        for (unsigned c = 0; c < 2; ++c) {
            const unsigned source = channels == 1 ? 0 : c;
            const double a = sampleAt(samples, w * channels + source);
            const double b = sampleAt(samples, next * channels + source);
            out[static_cast<std::size_t>(2 * i + c)] = static_cast<float>(a + (b - a) * frac);
        }
    }
}

bool loadBacking(const char* path, std::vector<float>& out)
{
    out.clear();
    out.shrink_to_fit();
    if (path == nullptr || *path == '\0')
        return true;
    try {
        std::vector<unsigned char> bytes;
        if (!readWholeFile(path, bytes))
            return false;
        BackingFormat format;
        if (!parseBackingFormat(bytes.data(), bytes.size(), format))
            return false;
        if (!format.haveData || format.bitsPerSample != 16 || (format.channels != 1 && format.channels != 2) ||
            format.sampleRate < kMinRate)
            return false;
        const std::int64_t sourceFrames = static_cast<std::int64_t>(format.dataBytes / 2 / format.channels);
        // Tested before convertBacking allocates its output. The limit of 183500800 frames also
        // refuses 44100 Hz mono data of more than 367001600 bytes.
        if (convertedBackingFrames(sourceFrames, format.sampleRate) > kBackingMaxFrames)
            return false;
        convertBacking(bytes.data() + format.dataStart, sourceFrames, format.channels, format.sampleRate, out);
        return true;
    } catch (const std::bad_alloc&) {
        out.clear();
        out.shrink_to_fit();
        return false;
    }
}

} // namespace pitchwell
