#pragma once

// Names the chord that a guitar shape or a set of pitch classes forms, from the identifier's
// own table of 19 qualities (not the chord tools' formula table). Pure functions, no Qt.

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One reading of the notes: Am7 over C is root "A", quality "m7", bass "C".
struct ChordMatch {
    std::string root;
    std::string quality;  // "" for a major triad
    std::string bass;

    // Root and quality, then "/" and the bass when it differs from the root: C, Am7/C.
    std::string name() const;

    bool operator==(const ChordMatch&) const = default;
};

// The sharp spelling of a pitch class 0..11 ("C", "C#", … "B"); "" outside that range.
std::string_view sharpNoteName(int pitchClass);

// The readings of a guitar shape in standard tuning (E2 A2 D3 G3 B3 E4), one fret per string,
// lowest first; a negative fret is a muted string. Only the first six entries are read.
std::vector<ChordMatch> identifyChord(std::span<const int> frets);

// Every root of the set that names a quality with exactly the set's intervals: the readings
// whose root is the bass first, then the inverted ones, each group by ascending root. Empty
// without a bass or with fewer than two pitch classes. Values are taken modulo 12.
std::vector<ChordMatch> identifyFromPitchClasses(const std::set<int>& pitchClasses, std::optional<int> bass);
