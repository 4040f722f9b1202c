#pragma once

// The constant tables of the built-in chord shapes. Their definitions are generated at build
// time by tools/mlv-chord-shapes from the pinned npm package @tombatossals/chords-db and
// compiled into the chords library; nothing is read at run time.

#include <cstddef>
#include <span>
#include <string_view>

struct ChordShapeRow {
    std::string_view frets;
    std::string_view fingers;
    int baseFret;
};

// A chord type (or slash chord) of a root: positions[firstPosition, firstPosition + positionCount).
struct ChordTypeRow {
    std::string_view suffix;
    std::size_t firstPosition;
    std::size_t positionCount;
};

// A root: chords[firstChord, firstChord + chordCount).
struct ChordRootRow {
    std::string_view name;
    std::size_t firstChord;
    std::size_t chordCount;
};

struct ChordShapeTable {
    std::span<const ChordRootRow> roots;
    std::span<const ChordTypeRow> chords;
    std::span<const ChordShapeRow> positions;
};

extern const ChordShapeTable kGuitarChordShapes;
extern const ChordShapeTable kUkuleleChordShapes;
