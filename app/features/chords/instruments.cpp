/*
 * Turns a chord symbol into pitch classes, fret diagrams, piano keys and the intervals to play.
 * One list, kChords, feeds two compile-time tables: kFormulas for diagrams and piano voicings,
 * kPlayback for sound. fretPositions() asks the dataset first for guitar and ukulele, then falls
 * back to chordPitchClasses() and computeDiagram(); isComputed() repeats that choice without
 * building a diagram, so the two must change together. Unknown roots or suffixes give nullopt or
 * an empty list, except in intervalsFor(), which parses what the playback table lacks.
 */
#include "features/chords/instruments.h"

#include "features/chords/chord_shape_dataset.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace {

struct InstrumentInfo {
    Instrument instrument;
    std::string_view name;
    std::string_view label;
    std::span<const int> tuning;
};

// Pitch classes only: computeDiagram() asks which tone a string sounds, not how high, so the
// guitar's two outer strings are both 4 (E).
constexpr std::array<int, 6> kGuitarTuning{4, 9, 2, 7, 11, 4};
constexpr std::array<int, 4> kUkuleleTuning{7, 0, 4, 9};
constexpr std::array<int, 4> kMandolinTuning{7, 2, 9, 4};
constexpr std::array<int, 4> kBanjoTuning{2, 7, 11, 2};

// infoOf() relies on finding each enumerator here, so a new instrument needs a row. The piano's
// empty tuning is what makes stringCount() answer 0.
constexpr std::array<InstrumentInfo, 5> kInstrumentInfo{{
    {Instrument::guitar, "guitar", "Guitar", kGuitarTuning},
    {Instrument::piano, "piano", "Piano", {}},
    {Instrument::ukulele, "ukulele", "Ukulele", kUkuleleTuning},
    {Instrument::mandolin, "mandolin", "Mandolin", kMandolinTuning},
    {Instrument::banjo, "banjo", "Banjo", kBanjoTuning},
}};

const InstrumentInfo& infoOf(Instrument instrument)
{
    return *std::ranges::find(kInstrumentInfo, instrument, &InstrumentInfo::instrument);
}

struct Spelling {
    std::string_view name;
    int pc;
};

// Deliberately not the key tools' 19 spellings: "E#" and "Cb" are no chord roots here.
constexpr std::array<Spelling, 17> kSpellings{{
    {"C", 0}, {"C#", 1}, {"Db", 1}, {"D", 2}, {"D#", 3}, {"Eb", 3}, {"E", 4}, {"F", 5}, {"F#", 6},
    {"Gb", 6}, {"G", 7}, {"G#", 8}, {"Ab", 8}, {"A", 9}, {"A#", 10}, {"Bb", 10}, {"B", 11},
}};

// Keeps the number of intervals beside the fixed array of six, so intervals() spans only the
// filled part. A seventh interval would run past the array and stop compilation, because kChords
// is evaluated at compile time.
constexpr SuffixIntervals entry(std::string_view suffix, std::initializer_list<int> intervals)
{
    SuffixIntervals e{suffix, {}, intervals.size()};
    std::ranges::copy(intervals, e.values.begin());
    return e;
}

// One row per suffix: the formula (pitch-class offsets) and the playback notes (compound intervals
// kept), which coincide for the plain chords. The rows without a formula come last, so both tables
// keep their printed order.
struct ChordRow {
    SuffixIntervals formula;
    SuffixIntervals playback;
    bool hasFormula = true;
};

constexpr ChordRow both(std::string_view suffix, std::initializer_list<int> intervals)
{
    return {entry(suffix, intervals), entry(suffix, intervals)};
}

// For chords whose extensions lie above the octave: "9" has its ninth as 2 in the formula and as
// 14 in playback, and 14 mod 12 = 2.
constexpr ChordRow voiced(std::string_view suffix, std::initializer_list<int> formula,
                          std::initializer_list<int> playback)
{
    return {entry(suffix, formula), entry(suffix, playback)};
}

// Such a suffix can be heard but has no formula: chordFormula("7sus2") is nullopt while
// intervalsFor("7sus2") gives 0 2 7 10.
constexpr ChordRow playbackOnly(std::string_view suffix, std::initializer_list<int> playback)
{
    return {{}, entry(suffix, playback), false};
}

constexpr std::array<ChordRow, 44> kChords{{
    both("major", {0, 4, 7}),
    both("minor", {0, 3, 7}),
    both("dim", {0, 3, 6}),
    both("dim7", {0, 3, 6, 9}),
    both("aug", {0, 4, 8}),
    both("sus2", {0, 2, 7}),
    both("sus4", {0, 5, 7}),
    both("sus2sus4", {0, 2, 5, 7}),
    both("7sus4", {0, 5, 7, 10}),
    both("5", {0, 7}),
    both("6", {0, 4, 7, 9}),
    voiced("69", {0, 2, 4, 7, 9}, {0, 4, 7, 9, 14}),
    both("7", {0, 4, 7, 10}),
    both("7b5", {0, 4, 6, 10}),
    voiced("7b9", {0, 1, 4, 7, 10}, {0, 4, 7, 10, 13}),
    voiced("7#9", {0, 3, 4, 7, 10}, {0, 4, 7, 10, 15}),
    both("aug7", {0, 4, 8, 10}),
    voiced("aug9", {0, 2, 4, 8, 10}, {0, 4, 8, 10, 14}),
    voiced("alt", {0, 1, 4, 8, 10}, {0, 4, 8, 10, 13}),
    voiced("9", {0, 2, 4, 7, 10}, {0, 4, 7, 10, 14}),
    voiced("9b5", {0, 2, 4, 6, 10}, {0, 4, 6, 10, 14}),
    voiced("9#11", {0, 2, 4, 6, 7, 10}, {0, 4, 7, 10, 14, 18}),
    voiced("11", {0, 2, 5, 7, 10}, {0, 4, 7, 10, 14, 17}),
    voiced("13", {0, 2, 4, 7, 9, 10}, {0, 4, 7, 10, 14, 21}),
    both("maj7", {0, 4, 7, 11}),
    both("maj7b5", {0, 4, 6, 11}),
    both("maj7#5", {0, 4, 8, 11}),
    voiced("maj9", {0, 2, 4, 7, 11}, {0, 4, 7, 11, 14}),
    voiced("maj11", {0, 2, 4, 5, 7, 11}, {0, 4, 7, 11, 14, 17}),
    voiced("maj13", {0, 2, 4, 7, 9, 11}, {0, 4, 7, 11, 14, 21}),
    voiced("add9", {0, 2, 4, 7}, {0, 4, 7, 14}),
    both("m6", {0, 3, 7, 9}),
    voiced("m69", {0, 2, 3, 7, 9}, {0, 3, 7, 9, 14}),
    both("m7", {0, 3, 7, 10}),
    both("m7b5", {0, 3, 6, 10}),
    voiced("m9", {0, 2, 3, 7, 10}, {0, 3, 7, 10, 14}),
    voiced("m11", {0, 2, 3, 5, 7, 10}, {0, 3, 7, 10, 14, 17}),
    voiced("madd9", {0, 2, 3, 7}, {0, 3, 7, 14}),
    both("mmaj7", {0, 3, 7, 11}),
    both("mmaj7b5", {0, 3, 6, 11}),
    voiced("mmaj9", {0, 2, 3, 7, 11}, {0, 3, 7, 11, 14}),
    voiced("mmaj11", {0, 2, 3, 5, 7, 11}, {0, 3, 7, 11, 14, 17}),
    playbackOnly("7sus2", {0, 2, 7, 10}),
    playbackOnly("7#5", {0, 4, 8, 10}),
}};

// Ties the row count to the size of kFormulas. With fewer rows the table would end in blank
// entries, which a search for an empty suffix would match.
static_assert(std::ranges::count_if(kChords, &ChordRow::hasFormula) == 42);

// Copies the formula rows in their order and skips the playback-only ones; n counts only copied
// rows, so the result has no gaps.
constexpr std::array<SuffixIntervals, 42> kFormulas = [] {
    std::array<SuffixIntervals, 42> table{};
    std::size_t n = 0;
    for (const ChordRow& row : kChords) {
        if (row.hasFormula)
            table.at(n++) = row.formula;
    }
    return table;
}();

constexpr std::array<SuffixIntervals, 44> kPlayback = [] {
    std::array<SuffixIntervals, 44> table{};
    std::ranges::transform(kChords, table.begin(), &ChordRow::playback);
    return table;
}();

// The pointer leads into the table itself. Both tables are constants with static storage, so it
// and the spans made from it stay valid for the whole run.
const SuffixIntervals* findSuffix(std::span<const SuffixIntervals> table, std::string_view suffix)
{
    const auto it = std::ranges::find(table, suffix, &SuffixIntervals::suffix);
    return it == table.end() ? nullptr : &*it;
}

// Writes the space-separated form of DiagramPosition's texts: {0, 2, 3, 0} becomes "0 2 3 0". An
// empty list gives an empty text.
std::string joinInts(const std::vector<int>& values)
{
    std::string text;
    for (const int v : values) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(v);
    }
    return text;
}

bool contains(std::string_view s, std::string_view part)
{
    return s.find(part) != std::string_view::npos;
}

// The playback notes of a suffix outside the table, from the words it contains.
std::vector<int> parseIntervals(std::string_view suffix)
{
    // The word tests below are written in lower case, so the suffix is folded first. The cast to
    // unsigned char in the lambda's parameter keeps std::tolower within its allowed range.
    std::string s(suffix);
    std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

    // A leading "m" means a minor third unless it begins "maj". An empty suffix, or one with no
    // known word, ends as the major triad 0 4 7.
    int third = s.starts_with('m') && !s.starts_with("maj") ? 3 : 4;
    int fifth = 7;
    std::set<int> extras;
    const bool dim = contains(s, "dim");
    // The seventh of a diminished chord is 9, not 10, so it goes in here and the test for a plain
    // seventh further down leaves diminished chords out.
    if (dim) {
        if (contains(s, "7"))
            extras.insert(9);
        fifth = 6;
        third = 3;
    }
    if (contains(s, "aug") || contains(s, "#5"))
        fifth = 8;
    // Tested after the raised fifth, so a suffix that contains both "#5" and "b5" ends with 6.
    if (contains(s, "b5"))
        fifth = 6;

    // A suspended tone replaces the third instead of joining it. "9sus4" becomes 0 5 7 10 14, with
    // no 4; a suffix containing "sus2sus4" keeps the 5.
    int second = contains(s, "sus4") ? 5 : third;
    if (contains(s, "sus2") && !contains(s, "sus2sus4"))
        second = 2;

    // "maj7" also contains "7", so it must be tested first or the seventh would become 10.
    std::optional<int> seventh;
    if (contains(s, "maj7"))
        seventh = 11;
    else if ((contains(s, "7") || contains(s, "9") || contains(s, "11")) && !dim)
        seventh = 10;

    if (contains(s, "6") && !contains(s, "#6") && !contains(s, "b6"))
        extras.insert(9);
    // "b9" and "#9" contain a "9" too; without these exclusions an altered ninth would also bring
    // in the natural one, 14. The sixth and eleventh are guarded the same way.
    if (contains(s, "9") && !contains(s, "b9") && !contains(s, "#9"))
        extras.insert(14);
    if (contains(s, "b9"))
        extras.insert(13);
    if (contains(s, "#9"))
        extras.insert(15);
    if (contains(s, "11") && !contains(s, "#11"))
        extras.insert(17);
    if (contains(s, "#11"))
        extras.insert(18);
    if (contains(s, "13"))
        extras.insert(21);

    // The set sorts the notes and drops duplicates, and its fixed 0 means the result is never
    // empty.
    std::set<int> notes{0, second, fifth};
    if (seventh)
        notes.insert(*seventh);
    notes.insert(extras.begin(), extras.end());
    return {notes.begin(), notes.end()};
}

} // namespace

std::string_view instrumentName(Instrument instrument)
{
    return infoOf(instrument).name;
}

std::string_view instrumentLabel(Instrument instrument)
{
    return infoOf(instrument).label;
}

std::optional<Instrument> instrumentFromName(std::string_view name)
{
    const auto it = std::ranges::find(kInstrumentInfo, name, &InstrumentInfo::name);
    if (it == kInstrumentInfo.end())
        return std::nullopt;
    return it->instrument;
}

std::span<const int> instrumentTuning(Instrument instrument)
{
    return infoOf(instrument).tuning;
}

int stringCount(Instrument instrument)
{
    return static_cast<int>(infoOf(instrument).tuning.size());
}

std::span<const SuffixIntervals> chordFormulaTable()
{
    return kFormulas;
}

std::span<const SuffixIntervals> playbackTable()
{
    return kPlayback;
}

std::optional<int> rootPitchClass(std::string_view root)
{
    const auto it = std::ranges::find(kSpellings, root, &Spelling::name);
    if (it == kSpellings.end())
        return std::nullopt;
    return it->pc;
}

std::optional<std::span<const int>> chordFormula(std::string_view suffix)
{
    const SuffixIntervals* formula = findSuffix(kFormulas, suffix);
    if (!formula)
        return std::nullopt;
    return formula->intervals();
}

// Am7 is 9 plus 0 3 7 10, giving 9 12 16 19 and, modulo 12, the set {0, 4, 7, 9}. The set is
// sorted by pitch class, so it no longer tells which tone is the root.
std::optional<std::set<int>> chordPitchClasses(std::string_view root, std::string_view suffix)
{
    const std::optional<int> r = rootPitchClass(root);
    const std::optional<std::span<const int>> offsets = chordFormula(suffix);
    if (!r || !offsets)
        return std::nullopt;
    std::set<int> pcs;
    for (const int offset : *offsets)
        pcs.insert((*r + offset) % 12);
    return pcs;
}

std::vector<DiagramPosition> fretPositions(Instrument instrument, std::string_view root, std::string_view suffix,
                                           const ChordShapeDataset& dataset)
{
    if (instrument == Instrument::piano)
        return {};
    // An empty answer is not final: the built-in dataset spells roots with sharps only, so "Db"
    // finds no shape there and gets a computed diagram instead.
    if (instrument == Instrument::guitar || instrument == Instrument::ukulele) {
        std::vector<DiagramPosition> shapes = dataset.positions(instrument, root, suffix);
        if (!shapes.empty())
            return shapes;
    }
    const std::optional<std::set<int>> tones = chordPitchClasses(root, suffix);
    if (!tones)
        return {};
    std::optional<DiagramPosition> computed = computeDiagram(instrumentTuning(instrument), *tones);
    if (!computed)
        return {};
    return {std::move(*computed)};
}

bool isComputed(Instrument instrument, std::string_view root, std::string_view suffix,
                const ChordShapeDataset& dataset)
{
    switch (instrument) {
    case Instrument::piano:
        return false;
    case Instrument::mandolin:
    case Instrument::banjo:
        return true;
    case Instrument::guitar:
    case Instrument::ukulele:
        break;
    }
    // Also true for a chord that fretPositions() cannot show at all, such as one with an unknown
    // suffix. Callers should check for an empty list of positions first.
    return dataset.positions(instrument, root, suffix).empty();
}

// C major on the mandolin (7 2 9 4) with tones {0, 4, 7}: the strings reach a tone at frets 0, 2,
// 3 and 0, giving frets "0 2 3 0" and fingers "0 1 2 0". Each string is settled alone, so the
// shape may lack a chord tone.
std::optional<DiagramPosition> computeDiagram(std::span<const int> tuning, const std::set<int>& tones)
{
    std::vector<int> frets;
    frets.reserve(tuning.size());
    for (const int open : tuning) {
        int fret = -1;
        for (int n = 0; n <= 4 && fret < 0; ++n) {
            if (tones.contains((open + n) % 12))
                fret = n;
        }
        frets.push_back(fret);
    }
    // True for an empty list as well, so an instrument without strings gets no diagram.
    if (std::ranges::all_of(frets, [](int f) { return f < 0; }))
        return std::nullopt;

    std::vector<int> fingers;
    fingers.reserve(frets.size());
    // Counts fretted strings in string order, whatever their frets; open and muted strings take no
    // finger and do not advance it.
    int counter = 1;
    for (const int fret : frets) {
        if (fret <= 0) {
            fingers.push_back(0);
        } else {
            fingers.push_back(std::min(counter, 4));
            ++counter;
        }
    }
    return DiagramPosition{joinInts(frets), joinInts(fingers), 1};
}

// C major gives 0 without a finger, then 12, 16 and 19 with fingers 1, 3 and 5. It uses the
// formula, not the playback notes, so the highest possible key is 12 + 11 + 11 = 34, inside three
// octaves.
std::optional<std::vector<PianoNote>> pianoVoicing(std::string_view root, std::string_view suffix)
{
    const std::optional<int> r = rootPitchClass(root);
    const std::optional<std::span<const int>> offsets = chordFormula(suffix);
    if (!r || !offsets)
        return std::nullopt;
    // Has one finger per offset, which lets the loop below index both lists with i.
    const std::vector<int> fingers = pianoFingers(static_cast<int>(offsets->size()));
    std::vector<PianoNote> voicing{{*r, std::nullopt}};
    for (std::size_t i = 0; i < offsets->size(); ++i)
        voicing.push_back({12 + *r + (*offsets)[i], fingers[i]});
    return voicing;
}

std::vector<int> pianoFingers(int count)
{
    switch (count) {
    case 1:
        return {1};
    case 2:
        return {1, 5};
    case 3:
        return {1, 3, 5};
    case 4:
        return {1, 2, 3, 5};
    default:
        break;
    }
    // Five tones take 1 to 5 and a sixth starts again at 1. A count of zero or less leaves the
    // list empty.
    std::vector<int> fingers;
    for (int i = 0; i < count; ++i)
        fingers.push_back(i % 5 + 1);
    return fingers;
}

std::vector<int> intervalsFor(std::string_view suffix)
{
    // The table goes first because its entries are exact, while the parser only recognises words
    // within the suffix.
    if (const SuffixIntervals* playback = findSuffix(kPlayback, suffix))
        return {playback->intervals().begin(), playback->intervals().end()};
    return parseIntervals(suffix);
}
