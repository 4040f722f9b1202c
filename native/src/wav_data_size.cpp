/*
 * Decides whether a data chunk's declared size stands, looking at the bytes behind it when that
 * size is 0, and turns the answer into a byte count.
 */
#include "wav_data_size.h"

namespace pitchwell {

bool dataRunsToEnd(std::uint32_t declared, std::uint64_t present, const unsigned char* head, std::size_t headBytes)
{
    if (declared == 0xFFFFFFFFU || declared > present)
        return true;
    if (declared != 0)
        return false;
    // A chunk header behind an empty data chunk: four printable tag bytes and a size that fits.
    if (headBytes < 8 || present < 8)
        return true;
    for (std::size_t i = 0; i < 4; ++i)
        if (head[i] < 0x20 || head[i] > 0x7E)
            return true;
    const std::uint32_t next = std::uint32_t{head[4]} | (std::uint32_t{head[5]} << 8) |
                               (std::uint32_t{head[6]} << 16) | (std::uint32_t{head[7]} << 24);
    // The check above keeps the subtraction from wrapping. With 40 bytes present, a next size of
    // 32 still fits and marks a following chunk; 33 means samples.
    return next > present - 8;
}

std::uint64_t dataChunkBytes(std::uint32_t declared, std::uint64_t present, const unsigned char* head,
                             std::size_t headBytes, std::uint64_t frameBytes)
{
    if (dataRunsToEnd(declared, present, head, headBytes))
        return present - present % frameBytes;
    return declared;
}

} // namespace pitchwell
