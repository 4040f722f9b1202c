/*
 * Lays out header and samples byte by byte, so the result does not depend on the machine's byte
 * order, and reads a file back by walking its chunks. Both buildWav forms allocate the whole file
 * through header, then fill in the samples behind it. parseWav asks wavDataRunsToEnd during the
 * walk whether a data size stands, and wavDataBytes applies the same rule to get the final length.
 * The small readers check no bounds; their callers test the length first.
 */
#include "core/audio/wav_format.h"

#include "core/audio/large_buffer.h"

#include <algorithm>
#include <cstring>

namespace {

void putU16(std::uint8_t* at, std::uint32_t v)
{
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void putU32(std::uint8_t* at, std::uint32_t v)
{
    putU16(at, v & 0xFFFFu);
    putU16(at + 2, v >> 16);
}

std::uint32_t u16At(std::span<const std::uint8_t> b, std::uint64_t at)
{
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t u32At(std::span<const std::uint8_t> b, std::uint64_t at)
{
    return u16At(b, at) | (u16At(b, at + 2) << 16);
}

bool tagIs(std::span<const std::uint8_t> b, std::uint64_t at, const char (&tag)[5])
{
    return std::memcmp(b.data() + at, tag, 4) == 0;
}

std::vector<std::uint8_t> header(int sampleRate, int channels, std::size_t pcmBytes)
{
    std::vector<std::uint8_t> out = largeBuffer<std::uint8_t>(kWavHeaderBytes + pcmBytes);
    writeWavHeader(std::span<std::uint8_t, kWavHeaderBytes>(out.data(), kWavHeaderBytes), sampleRate, channels, pcmBytes);
    return out;
}

} // namespace

bool wavDataRunsToEnd(std::uint32_t declared, std::uint64_t present, std::span<const std::uint8_t> head)
{
    // With 1,000 bytes present, a declared 1,000 stands, while 1,001 means the file was cut short.
    if (declared == 0xFFFFFFFFu || declared > present)
        return true;
    if (declared != 0)
        return false;
    // A chunk header behind an empty data chunk: four printable tag bytes and a size that fits.
    if (head.size() < 8 || present < 8)
        return true;
    for (std::size_t i = 0; i < 4; ++i)
        if (head[i] < 0x20 || head[i] > 0x7E)
            return true;
    // The 8 bytes of the chunk header come off first: with 20 present, a size up to 12 fits and
    // marks a real chunk, while 13 means samples.
    return u32At(head, 4) > present - 8;
}

std::uint64_t wavDataBytes(std::uint32_t declared, std::uint64_t present, std::span<const std::uint8_t> head,
                           std::uint64_t frameBytes)
{
    // Drops a half-written last frame: 1,003 bytes of 4-byte frames give 1,000.
    if (wavDataRunsToEnd(declared, present, head))
        return present - present % frameBytes;
    // Reached only when declared is at most present, so the answer never exceeds the bytes at
    // hand.
    return declared;
}

void writeWavHeader(std::span<std::uint8_t, kWavHeaderBytes> at, int sampleRate, int channels, std::size_t pcmBytes)
{
    // Sizes wrap at 32 bits by design: the format cannot say more, and buildWav validates nothing.
    const auto rate = static_cast<std::uint32_t>(sampleRate);
    const auto ch = static_cast<std::uint32_t>(channels);
    const auto n = static_cast<std::uint32_t>(pcmBytes);
    std::uint8_t* h = at.data();
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own tag and size field, hence 44 − 8 = 36 on top of the
    // samples: 100 sample bytes give 136.
    putU32(h + 4, n + 36);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    putU32(h + 16, 16);
    putU16(h + 20, 1);
    putU16(h + 22, ch & 0xFFFFu);
    putU32(h + 24, rate);
    // Bytes per second: 44,100 Hz in stereo gives 44,100 × 2 × 2 = 176,400.
    putU32(h + 28, rate * ch * 2);
    putU16(h + 32, (ch * 2) & 0xFFFFu);
    putU16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    putU32(h + 40, n);
}

std::vector<std::uint8_t> buildWav(int sampleRate, int channels, std::span<const std::uint8_t> pcm)
{
    std::vector<std::uint8_t> out = header(sampleRate, channels, pcm.size());
    if (!pcm.empty())
        std::memcpy(out.data() + kWavHeaderBytes, pcm.data(), pcm.size());
    return out;
}

std::vector<std::uint8_t> buildWav(int sampleRate, int channels, std::span<const std::int16_t> samples)
{
    std::vector<std::uint8_t> out = header(sampleRate, channels, samples.size() * 2);
    std::uint8_t* p = out.data() + kWavHeaderBytes;
    for (const std::int16_t s : samples) {
        // Through unsigned, −2 becomes 0xFFFE and is stored as FE FF.
        const auto u = static_cast<std::uint16_t>(s);
        *p++ = static_cast<std::uint8_t>(u);
        *p++ = static_cast<std::uint8_t>(u >> 8);
    }
    return out;
}

std::optional<WavData> parseWav(std::span<const std::uint8_t> bytes)
{
    const std::uint64_t length = bytes.size();
    if (length < 12 || !tagIs(bytes, 0, "RIFF") || !tagIs(bytes, 8, "WAVE"))
        return std::nullopt;

    // These defaults stand when the file has no fmt chunk or one too short to read.
    std::uint32_t channels = 1;
    std::uint32_t rate = 44'100;
    std::uint32_t bits = 16;
    std::optional<std::uint64_t> dataStart;
    std::uint32_t dataSize = 0;

    // 64-bit positions: a size field near 4 GiB must not wrap the walk back into the file.
    std::uint64_t pos = 12;
    while (pos + 8 <= length) {
        const std::uint32_t size = u32At(bytes, pos + 4);
        if (tagIs(bytes, pos, "fmt ")) {
            // 8 header bytes and 16 format bytes; the last field read ends at pos + 23.
            if (pos + 24 <= length) {
                channels = u16At(bytes, pos + 10);
                rate = u32At(bytes, pos + 12);
                bits = u16At(bytes, pos + 22);
            }
        } else if (tagIs(bytes, pos, "data")) {
            // The walk goes on after a data chunk whose size stands, so a fmt chunk behind it
            // still counts, and a later data chunk replaces this one.
            dataStart = pos + 8;
            dataSize = size;
            const std::span<const std::uint8_t> samples = bytes.subspan(pos + 8);
            // Past a cut-off chunk lie samples, never chunks.
            if (wavDataRunsToEnd(size, samples.size(), samples.first(std::min<std::size_t>(8, samples.size()))))
                break;
        }
        // Chunks start on even offsets, so an odd size is followed by a pad byte: a 5-byte chunk
        // at 12 puts the next at 12 + 8 + 5 + 1 = 26.
        pos += 8 + std::uint64_t{size} + (size & 1u);
    }

    // Refusing 0 channels here also keeps the frame size below from being a zero divisor.
    if (!dataStart || bits != 16 || channels == 0 || rate < static_cast<std::uint32_t>(kWavMinSampleRate)
        || rate > static_cast<std::uint32_t>(kWavMaxSampleRate))
        return std::nullopt;

    const std::span<const std::uint8_t> samples = bytes.subspan(*dataStart);
    const std::uint64_t count = wavDataBytes(dataSize, samples.size(), samples.first(std::min<std::size_t>(8, samples.size())),
                                             std::uint64_t{channels} * 2);
    return WavData{
        .sampleRate = static_cast<int>(rate),
        .channels = static_cast<int>(channels),
        .bitsPerSample = 16,
        .pcm = samples.first(static_cast<std::size_t>(count)),
    };
}
