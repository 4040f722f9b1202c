#pragma once
// How many sample bytes a WAV file's data chunk holds. A writer cut off mid-take leaves the size
// as its last header update had it: 0, the 0xFFFFFFFF of a streaming writer, or a size the file
// never reached once a power cut drops the tail. Such a chunk is the last one and its samples run
// to the last whole frame in the file; a size inside the file stands. The app's reader follows the
// same rule; this library cannot include it, so it keeps its own copy for its two readers.

#include <cstddef>
#include <cstdint>

namespace pitchwell {

// `present` counts the bytes from the chunk's samples to the end of the file and `head` holds the
// first `headBytes` of them (up to 8): after a 0 size they tell a chunk that follows (an empty take
// with a tag behind it) from samples.
bool dataRunsToEnd(std::uint32_t declared, std::uint64_t present, const unsigned char* head, std::size_t headBytes);

// The sample bytes of that chunk; frameBytes must be above 0.
std::uint64_t dataChunkBytes(std::uint32_t declared, std::uint64_t present, const unsigned char* head,
                             std::size_t headBytes, std::uint64_t frameBytes);

} // namespace pitchwell
