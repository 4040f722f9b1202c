#pragma once

// Song keys as the chord tools read a song's key field: the 19 spellings (the 17 of the chord
// tools plus "E#" and "Cb"), exact and case-sensitive.

#include <optional>
#include <span>
#include <string>
#include <string_view>

// The pitch class of one of C C# Db D D# Eb E E# F F# Gb G G# Ab A A# Bb B Cb.
std::optional<int> spellingPitchClass(std::string_view spelling);

// The first of roots (spellings) with the song key's pitch class; a trailing "m" after at least
// one character is dropped (a minor key names its own root). Nothing for an unreadable key.
std::optional<std::string> rootMatchingKey(std::string_view songKey, std::span<const std::string> roots);

// The twelve major key names of the capo calculator: C Db D Eb E F F# G Ab A Bb B.
std::span<const std::string_view> capoKeyNames();
// The capo calculator's key for a song key: a minor key ("F#m") answers its relative major.
std::optional<std::string_view> capoKeyMatching(std::string_view songKey);
