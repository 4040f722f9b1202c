#include "audio_io/device_id.h"

#include <algorithm>
#include <set>

namespace audio_io {

std::uint64_t fnv1a64(std::string_view bytes)
{
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

DeviceId deviceIdForName(std::string_view name)
{
    DeviceId id;
    if (name.size() <= kMaxIdBytes) {
        std::copy(name.begin(), name.end(), id.bytes.begin());
        return id;
    }
    // Cut to fit the id text into every fixed buffer on the way (263 digits natively, 300 bytes
    // in the app); the hash keeps long names that share a prefix apart.
    std::copy_n(name.begin(), kIdPrefixBytes, id.bytes.begin());
    const std::uint64_t h = fnv1a64(name);
    for (std::size_t i = 0; i < 8; ++i)
        id.bytes[kIdPrefixBytes + i] = static_cast<std::uint8_t>(h >> (56 - 8 * i));
    return id;
}

std::vector<DeviceId> deviceIdsForNames(const std::vector<std::string>& names)
{
    std::set<std::string, std::less<>> used(names.begin(), names.end());
    std::set<std::string, std::less<>> seen;
    std::vector<DeviceId> ids;
    ids.reserve(names.size());
    for (const std::string& name : names) {
        if (seen.insert(name).second) {
            ids.push_back(deviceIdForName(name));
            continue;
        }
        // A repeat: the first free " #n" from 2 on, free meaning no other device of the list
        // is called that and no earlier repeat took it.
        std::string unique;
        for (int n = 2;; ++n) {
            unique = name + " #" + std::to_string(n);
            if (!used.contains(unique))
                break;
        }
        used.insert(unique);
        seen.insert(unique);
        ids.push_back(deviceIdForName(unique));
    }
    return ids;
}

std::string idToText(const DeviceId& id)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::size_t end = id.bytes.size();
    while (end > 0 && id.bytes[end - 1] == 0)
        --end;
    std::string text;
    text.reserve(2 * end);
    for (std::size_t i = 0; i < end; ++i) {
        text.push_back(kDigits[id.bytes[i] >> 4]);
        text.push_back(kDigits[id.bytes[i] & 0x0f]);
    }
    return text;
}

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<DeviceId> parseIdText(std::string_view text)
{
    if (text.empty() || text.size() % 2 != 0 || text.size() > kMaxParsedIdDigits)
        return std::nullopt;
    DeviceId id;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hexValue(text[i]);
        const int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        id.bytes[i / 2] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return id;
}

} // namespace audio_io
