#pragma once
// WAV files byte by byte for the readers' tests: little-endian fields, a "fmt " body, the RIFF
// wrapper around chunks the test lays out itself.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wav_bytes {

using Bytes = std::vector<unsigned char>;

inline void put16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v & 0xFF));
    b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

inline void put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

// size beyond 16 adds the extension's length field and zeros; from 26 the sub-format tag too.
inline Bytes fmtBody(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits, std::size_t size = 16,
    unsigned subFormat = 1)
{
    Bytes f;
    put16(f, tag);
    put16(f, channels);
    put32(f, rate);
    put32(f, rate * channels * bits / 8);
    put16(f, channels * bits / 8);
    put16(f, bits);
    if (size >= 18)
        put16(f, static_cast<unsigned>(size - 18));
    while (f.size() < size)
        f.push_back(0);
    if (size >= 26) {
        f[24] = static_cast<unsigned char>(subFormat & 0xFF);
        f[25] = static_cast<unsigned char>(subFormat >> 8);
    }
    return f;
}

inline Bytes riff(const Bytes& chunks)
{
    Bytes b{'R', 'I', 'F', 'F'};
    put32(b, static_cast<std::uint32_t>(chunks.size() + 4));
    b.insert(b.end(), {'W', 'A', 'V', 'E'});
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

} // namespace wav_bytes
