#pragma once

// Chord theory of the chord tools: the pitch classes of a chord symbol (root text plus suffix
// text), its diagrams on four fretted instruments, a two-handed piano voicing and the notes that
// sound on play. Pure functions over constant tables: no Qt, no state, no files. All texts are
// ASCII and every lookup is exact and case-sensitive.

#include <array>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The chord tools' instruments, in the order of the instrument bar and the profile's choice.
enum class Instrument { guitar, piano, ukulele, mandolin, banjo };

inline constexpr std::array<Instrument, 5> kInstruments{
    Instrument::guitar, Instrument::piano, Instrument::ukulele, Instrument::mandolin, Instrument::banjo};

// The stored name ("guitar") and the display label ("Guitar").
std::string_view instrumentName(Instrument instrument);
std::string_view instrumentLabel(Instrument instrument);
// The instrument of a stored name; nullopt for any other text (callers fall back to guitar).
std::optional<Instrument> instrumentFromName(std::string_view name);
// Open-string pitch classes, lowest string first; empty for the piano.
std::span<const int> instrumentTuning(Instrument instrument);
// The number of strings (the tuning's length): 0 for the piano.
int stringCount(Instrument instrument);

// One chord diagram, as the chord-shape dataset gives it and as computed diagrams are made.
struct DiagramPosition {
    std::string frets;    // one value per string, lowest first: -1 muted, 0 open, n from baseFret
    std::string fingers;  // one value per string: 0 none, 1..4 the fretting finger
    int baseFret = 1;

    bool operator==(const DiagramPosition&) const = default;
};

// One key of a piano voicing: semitones above the keyboard's leftmost C, and the finger
// (1 = thumb … 5), absent for the left hand's bass note.
struct PianoNote {
    int note = 0;
    std::optional<int> finger{};

    bool operator==(const PianoNote&) const = default;
};

// A suffix with its intervals above the root, ascending.
struct SuffixIntervals {
    std::string_view suffix;
    std::array<int, 6> values{};
    std::size_t count = 0;

    std::span<const int> intervals() const { return {values.data(), count}; }
};

// The formula table (42 suffixes, pitch-class offsets within one octave; diagrams and voicings)
// and the playback table (44 suffixes, compound intervals kept), each in its printed order.
std::span<const SuffixIntervals> chordFormulaTable();
std::span<const SuffixIntervals> playbackTable();

// The pitch class of one of the 17 spellings C C# Db D D# Eb E F F# Gb G G# Ab A A# Bb B;
// "E#", "Cb", lower case and untrimmed texts are nullopt.
std::optional<int> rootPitchClass(std::string_view root);

// The formula's offsets of a suffix; nullopt when the formula table has no such suffix.
std::optional<std::span<const int>> chordFormula(std::string_view suffix);

// {(root + offset) mod 12}; nullopt for an unknown root or a suffix without a formula.
std::optional<std::set<int>> chordPitchClasses(std::string_view root, std::string_view suffix);

class ChordShapeDataset;
// The shapes compiled into the app (defined with the dataset).
const ChordShapeDataset& builtInChordShapes();

// Every diagram of a chord: the dataset's positions for guitar and ukulele when it has any,
// otherwise one computed diagram (always computed for mandolin and banjo); empty for the piano
// and for anything that cannot be shown.
std::vector<DiagramPosition> fretPositions(Instrument instrument, std::string_view root, std::string_view suffix,
                                           const ChordShapeDataset& dataset = builtInChordShapes());

// Whether fretPositions computes the chord's diagram instead of taking it from the dataset.
bool isComputed(Instrument instrument, std::string_view root, std::string_view suffix,
                const ChordShapeDataset& dataset = builtInChordShapes());

// Per string the lowest fret 0..4 that sounds one of the tones (-1 when none does), fingers
// counted up from the lowest fretted string and capped at 4, base fret 1; nullopt when no
// string sounds a tone.
std::optional<DiagramPosition> computeDiagram(std::span<const int> tuning, const std::set<int>& tones);

// The bass note (r, no finger) then the formula's tones in root position from 12 + r upwards;
// nullopt for an unknown root or a suffix without a formula.
std::optional<std::vector<PianoNote>> pianoVoicing(std::string_view root, std::string_view suffix);

// Right-hand fingers for a chord of count tones (1 = thumb).
std::vector<int> pianoFingers(int count);

// The semitones above the root that sound when the chord is played, ascending and never
// empty: the playback table's entry, or else a parse of the lower-cased suffix.
std::vector<int> intervalsFor(std::string_view suffix);
