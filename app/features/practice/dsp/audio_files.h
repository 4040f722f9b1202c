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
