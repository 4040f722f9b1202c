#pragma once

// Whole-file reads and writes for the audio jobs (paths are UTF-8).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The file's bytes, or nullopt when it is missing or cannot be read.
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path);

// Writes the bytes beside the target, flushes and renames over it, so a failed rewrite never leaves
// half a take behind. Throws std::runtime_error naming the path and the reason.
void writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes);

// A 16-bit PCM WAV of leadingSilence zero samples then samples, written the same safe way straight
// from the samples: the bytes buildWav would give, without a whole-file copy in memory.
void writeWavFile(const std::string& path, int sampleRate, int channels, std::span<const std::int16_t> samples,
                  std::size_t leadingSilence = 0);
