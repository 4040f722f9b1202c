/*
 * Reads a song's key text and matches it by pitch class, so that enharmonic spellings meet.
 * readKey() trims the text, splits off a minor "m" and looks up the rest; rootMatchingKey() then
 * ignores the minor flag, while capoKeyMatching() uses it to move to the relative major.
 */
#include "features/chords/key_matching.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<std::string_view, int>, 19> kSpellings{{{"C", 0}, {"C#", 1}, {"Db", 1}, {"D", 2},
    {"D#", 3}, {"Eb", 3}, {"E", 4}, {"E#", 5}, {"F", 5}, {"F#", 6}, {"Gb", 6}, {"G", 7}, {"G#", 8}, {"Ab", 8},
    {"A", 9}, {"A#", 10}, {"Bb", 10}, {"B", 11}, {"Cb", 11}}};

// Holds each pitch class once, so capoKeyMatching() finds exactly one name for any readable key.
constexpr std::array<std::string_view, 12> kCapoKeys{"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};

std::string_view trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The key's pitch class and whether it was written as a minor key.
std::optional<std::pair<int, bool>> readKey(std::string_view songKey)
{
    std::string_view text = trimmed(songKey);
    if (text.empty())
        return std::nullopt;
    bool minor = false;
    // The length test keeps a lone "m" from turning into an empty spelling. The second trim
    // accepts a space before the "m": "F# m" reads as 6 and minor.
    if (text.size() >= 2 && text.back() == 'm') {
        minor = true;
        text = trimmed(text.substr(0, text.size() - 1));
    }
    const auto pc = spellingPitchClass(text);
    if (!pc)
        return std::nullopt;
    return std::pair{*pc, minor};
}

} // namespace

std::optional<int> spellingPitchClass(std::string_view spelling)
{
    for (const auto& [name, pc] : kSpellings)
        if (name == spelling)
            return pc;
    return std::nullopt;
}

std::optional<std::string> rootMatchingKey(std::string_view songKey, std::span<const std::string> roots)
{
    const auto key = readKey(songKey);
    if (!key)
        return std::nullopt;
    // Compares pitch classes and returns the list's own spelling, so "Dbm" finds "C#" in a list of
    // sharps. A root that cannot be read is nullopt and never equals the key.
    for (const std::string& root : roots)
        if (spellingPitchClass(root) == key->first)
            return root;
    return std::nullopt;
}

std::span<const std::string_view> capoKeyNames() { return kCapoKeys; }

std::optional<std::string_view> capoKeyMatching(std::string_view songKey)
{
    const auto key = readKey(songKey);
    if (!key)
        return std::nullopt;
    // The relative major lies three semitones up: "Bm" is 11, and (11 + 3) % 12 = 2 gives "D".
    const int pc = key->second ? (key->first + 3) % 12 : key->first;
    for (std::string_view name : kCapoKeys)
        if (spellingPitchClass(name) == pc)
            return name;
    return std::nullopt;
}
