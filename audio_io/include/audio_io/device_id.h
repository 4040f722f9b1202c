#pragma once
// Device ids: 256 bytes derived from the device name, their text form and its parser.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace audio_io {

struct DeviceId {
    std::array<std::uint8_t, 256> bytes{};

    bool operator==(const DeviceId&) const = default;
};

// Longest id in bytes: a name of up to this many bytes is its own id.
inline constexpr std::size_t kMaxIdBytes = 131;
// A longer name keeps this many leading bytes and appends its 8-byte FNV-1a 64 hash.
inline constexpr std::size_t kIdPrefixBytes = 123;
// Longest id text: two digits per id byte.
inline constexpr std::size_t kMaxIdTextDigits = 2 * kMaxIdBytes;
// Longest text the parser accepts (a full 256-byte id).
inline constexpr std::size_t kMaxParsedIdDigits = 512;

std::uint64_t fnv1a64(std::string_view bytes);

// The id of a device called `name`; stable across runs and list orders.
DeviceId deviceIdForName(std::string_view name);

// Ids for one device list, in list order: the second and later devices of an already used name
// get " #2", " #3"… appended before their id is made, so every id of the list is distinct.
std::vector<DeviceId> deviceIdsForNames(const std::vector<std::string>& names);

// Lower-case hex of the id without its trailing zero bytes; all zero gives "".
std::string idToText(const DeviceId& id);

// Accepts only a non-empty, even-length text of at most 512 hex digits (either case).
std::optional<DeviceId> parseIdText(std::string_view text);

} // namespace audio_io
