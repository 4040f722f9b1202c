#pragma once

// Turns the guitar and ukulele files of the npm package @tombatossals/chords-db into the chord
// tools' constant tables (C++ source compiled into the app): sharp root names in chromatic order,
// per root the chord library's 42 types in its order (with no positions where the package has
// none), then the root's slash chords as written; every other chord type is dropped. The package
// is third-party data: every field read is checked, and nothing from it reaches the output
// except validated note names, suffixes of a fixed form and integers.

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Stops the conversion; the text names the instrument, root, suffix and position at fault.
class ChordShapeConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ShapePosition {
    std::string frets;
    std::string fingers;
    int baseFret = 1;

    bool operator==(const ShapePosition&) const = default;
};

struct ShapeChord {
    std::string suffix;
    std::vector<ShapePosition> positions;

    bool operator==(const ShapeChord&) const = default;
};

struct ShapeRoot {
    std::string name;
    std::vector<ShapeChord> chords;

    bool operator==(const ShapeRoot&) const = default;
};

struct ShapeInstrument {
    std::string name;
    std::vector<ShapeRoot> roots;
    int droppedChords = 0;  // chords of types outside the library's

    std::size_t chordCount() const;
    std::size_t positionCount() const;
};

// The package this converter is written for.
inline constexpr std::string_view kChordsDbPackage = "@tombatossals/chords-db";
inline constexpr std::string_view kChordsDbVersion = "0.5.1";

// The chord library's types, in the order it offers them.
std::span<const std::string_view> chordLibraryTypes();

// Converts one instrument file ("guitar": 6 strings, "ukulele": 4).
ShapeInstrument convertChordsDb(std::string_view instrument, std::string_view jsonText);

// The C++ source defining kGuitarChordShapes and kUkuleleChordShapes.
std::string renderChordShapeTables(const ShapeInstrument& guitar, const ShapeInstrument& ukulele);

// The one line the converter prints.
std::string conversionSummary(const ShapeInstrument& guitar, const ShapeInstrument& ukulele);

// Checks the installed package (name and version), converts both instruments, writes the tables
// and a copy of the package's licence (each under a temporary name, then renamed, so a failed
// run leaves no half-written output) and answers the summary line.
std::string runChordShapeConversion(const std::filesystem::path& packageDir, const std::filesystem::path& tablesOut,
                                    const std::filesystem::path& licenceOut);
