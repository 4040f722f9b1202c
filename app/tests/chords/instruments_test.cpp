/*
 * Checks the instrument table, the chord theory functions and the choice between stored and
 * computed fret diagrams. Root and suffix become pitch classes through the formula table, which
 * the computed diagrams and the piano voicings build on, while playback intervals have a table and
 * a parser of their own. The show overloads turn diagrams and voicings into short strings, so that
 * one comparison covers the whole result. FakeShapes takes the dataset's place and lets a test
 * decide which shapes are stored.
 */
#include "features/chords/chord_shape_dataset.h"
#include "features/chords/instruments.h"

#include <gmock/gmock.h>

#include <map>
#include <string>
#include <tuple>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Frets, fingers and base fret on one line, so a wrong diagram shows whole in the failure.
std::string show(const DiagramPosition& p)
{
    std::string out = p.frets;
    out += " / ";
    out += p.fingers;
    out += " / ";
    out += std::to_string(p.baseFret);
    return out;
}

std::vector<std::string> show(const std::vector<DiagramPosition>& positions)
{
    std::vector<std::string> out;
    for (const DiagramPosition& p : positions)
        out.push_back(show(p));
    return out;
}

// Answers only what it holds, for any instrument it is given (so the tests see which instruments
// fretPositions really asks).
class FakeShapes : public ChordShapeDataset {
public:
    // A second call with the same instrument, root and suffix replaces the earlier list. An empty
    // list can be stored too; positions() then answers the same as for a missing key.
    void add(Instrument instrument, std::string root, std::string suffix, std::vector<DiagramPosition> positions)
    {
        m_shapes[{instrument, std::move(root), std::move(suffix)}] = std::move(positions);
    }

    // Both listings stay empty whatever add() has stored, so code that walks the roots or chords
    // finds nothing here.
    std::vector<std::string> roots(Instrument) const override { return {}; }
    std::vector<ChordShapes> chords(Instrument, std::string_view) const override { return {}; }
    std::vector<DiagramPosition> positions(Instrument instrument, std::string_view root,
                                           std::string_view suffix) const override
    {
        // The map's key owns its strings, so the views have to be copied into a key before the
        // lookup. Matching is exact: "Bb" does not find "A#".
        const auto it = m_shapes.find({instrument, std::string(root), std::string(suffix)});
        return it == m_shapes.end() ? std::vector<DiagramPosition>{} : it->second;
    }

private:
    std::map<std::tuple<Instrument, std::string, std::string>, std::vector<DiagramPosition>> m_shapes;
};

TEST(Instruments, OrderNamesLabelsAndTunings)
{
    std::vector<std::string> described;
    for (const Instrument instrument : kInstruments) {
        std::string line(instrumentName(instrument));
        line += ' ';
        line += instrumentLabel(instrument);
        for (const int pc : instrumentTuning(instrument))
            line += ' ' + std::to_string(pc);
        line += " (" + std::to_string(stringCount(instrument)) + ")";
        described.push_back(line);
        EXPECT_EQ(instrumentFromName(instrumentName(instrument)), instrument);
    }
    // Each line reads name, label, pitch classes of the open strings and string count: 4 9 2 7 11
    // 4 is E A D G B E. The piano has no tuning, hence no numbers and a count of 0.
    EXPECT_THAT(described, ElementsAre("guitar Guitar 4 9 2 7 11 4 (6)", "piano Piano (0)",
                                       "ukulele Ukulele 7 0 4 9 (4)", "mandolin Mandolin 7 2 9 4 (4)",
                                       "banjo Banjo 2 7 11 2 (4)"));
    for (const char* name : {"Guitar", "", "guitar ", "violin"})
        EXPECT_EQ(instrumentFromName(name), std::nullopt) << name;
}

TEST(ChordTheory, RootSpellingsAreTheSeventeenExactly)
{
    // Seven naturals, five sharps and five flats; the sharp and flat spellings of a note share a
    // number, such as C# and Db with 1.
    const std::vector<std::pair<const char*, int>> known{
        {"C", 0}, {"C#", 1}, {"Db", 1}, {"D", 2}, {"D#", 3}, {"Eb", 3}, {"E", 4}, {"F", 5}, {"F#", 6},
        {"Gb", 6}, {"G", 7}, {"G#", 8}, {"Ab", 8}, {"A", 9}, {"A#", 10}, {"Bb", 10}, {"B", 11},
    };
    for (const auto& [root, pc] : known)
        EXPECT_EQ(rootPitchClass(root), pc) << root;
    // The key tools' extra spellings, other enharmonics, case and white space are all unknown here.
    for (const char* root : {"E#", "Cb", "Fb", "B#", "c", "bb", " C", "C ", "", "H", "C##", "Dbb"})
        EXPECT_EQ(rootPitchClass(root), std::nullopt) << '"' << root << '"';
}

TEST(ChordTheory, PitchClassesOfChordSymbols)
{
    EXPECT_EQ(chordPitchClasses("C", "maj9"), (std::set<int>{0, 2, 4, 7, 11}));
    EXPECT_EQ(chordPitchClasses("A", "m7"), (std::set<int>{9, 0, 4, 7}));       // wraps past B
    // Bb is 10, and the formula's 0, 2, 4, 7, 9 and 10 land on 10, 12, 14, 17, 19 and 20, which
    // modulo 12 gives this set.
    EXPECT_EQ(chordPitchClasses("Bb", "13"), (std::set<int>{10, 0, 2, 5, 7, 8}));
    EXPECT_EQ(chordPitchClasses("Cb", "major"), std::nullopt);
    EXPECT_EQ(chordPitchClasses("c", "major"), std::nullopt);
    EXPECT_EQ(chordPitchClasses("C", "7sus2"), std::nullopt);  // playback only
    EXPECT_EQ(chordPitchClasses("C", "Major"), std::nullopt);
    EXPECT_EQ(chordPitchClasses("C", "/E"), std::nullopt);
}

TEST(ChordTheory, FormulaAndPlaybackTablesAgreeExceptEleven)
{
    ASSERT_EQ(chordFormulaTable().size(), 42u);
    ASSERT_EQ(playbackTable().size(), 44u);
    std::vector<std::string> disagreeing;
    std::vector<std::string> playbackOnly;
    for (const SuffixIntervals& playback : playbackTable()) {
        const std::optional<std::span<const int>> formula = chordFormula(playback.suffix);
        if (!formula) {
            playbackOnly.emplace_back(playback.suffix);
            // Without a formula there is nothing to compare, and dereferencing the empty optional
            // below would be undefined.
            continue;
        }
        std::set<int> reduced;
        // Playback intervals may lie above the octave while formulas stay within it, so they are
        // reduced first: the 14 and 17 of "11" become 2 and 5.
        for (const int semitones : playback.intervals())
            reduced.insert(semitones % 12);
        if (reduced != std::set<int>(formula->begin(), formula->end()))
            disagreeing.emplace_back(playback.suffix);
    }
    EXPECT_THAT(disagreeing, ElementsAre("11"));
    EXPECT_THAT(playbackOnly, ElementsAre("7sus2", "7#5"));
    for (const SuffixIntervals& formula : chordFormulaTable()) {
        EXPECT_TRUE(std::ranges::is_sorted(formula.intervals())) << formula.suffix;
        // Sorted, with 0 in front and a last value below 12, the intervals all lie in one octave
        // and begin with the root.
        EXPECT_EQ(formula.intervals().front(), 0) << formula.suffix;
        EXPECT_LT(formula.intervals().back(), 12) << formula.suffix;
    }
}

TEST(ChordTheory, FretPositionsTakeTheDatasetOrComputeOne)
{
    const DiagramPosition open{"-1 3 2 0 1 0", "0 3 2 0 1 0", 1};
    const DiagramPosition barre{"1 1 3 3 3 1", "1 1 2 3 4 1", 3};
    FakeShapes fake;
    fake.add(Instrument::guitar, "C", "major", {open, barre});
    fake.add(Instrument::ukulele, "C", "major", {{"0 0 0 3", "0 0 0 3", 1}});
    fake.add(Instrument::guitar, "D", "minor", {});
    // Stored under the sharp name so that the "Bb" case can show that no enharmonic spelling is
    // tried.
    fake.add(Instrument::guitar, "A#", "major", {barre});
    // Never asked: mandolin and banjo are always computed, the piano has no diagrams.
    fake.add(Instrument::mandolin, "C", "major", {barre});
    fake.add(Instrument::banjo, "C", "major", {barre});
    fake.add(Instrument::piano, "C", "major", {barre});

    struct Case {
        Instrument instrument;
        const char* root;
        const char* suffix;
        std::vector<std::string> positions;
        // True means that the dataset held no shape for a fretted instrument, not that one could
        // be computed: guitar "Cb" gives no position and is still true.
        bool computed;
    };
    const std::vector<Case> cases{
        {Instrument::guitar, "C", "major", {show(open), show(barre)}, false},
        {Instrument::ukulele, "C", "major", {"0 0 0 3 / 0 0 0 3 / 1"}, false},
        {Instrument::guitar, "D", "minor", {"1 0 0 2 3 1 / 1 0 0 2 3 4 / 1"}, true},  // empty list
        {Instrument::guitar, "C", "7", {"0 1 2 0 1 0 / 0 1 2 0 3 0 / 1"}, true},      // missing suffix
        {Instrument::guitar, "Bb", "major", {"1 1 0 3 3 1 / 1 2 0 3 4 4 / 1"}, true},  // exact root only
        {Instrument::ukulele, "G", "major", {"0 2 3 2 / 0 1 2 3 / 1"}, true},
        {Instrument::mandolin, "C", "major", {"0 2 3 0 / 0 1 2 0 / 1"}, true},
        {Instrument::banjo, "C", "major", {"2 0 1 2 / 1 0 2 3 / 1"}, true},
        {Instrument::piano, "C", "major", {}, false},
        {Instrument::mandolin, "C", "7sus2", {}, true},  // playback entry, no formula
        {Instrument::guitar, "C", "7sus2", {}, true},
        {Instrument::guitar, "Cb", "major", {}, true},
        {Instrument::guitar, "C", "Major", {}, true},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(instrumentName(c.instrument)) + " " + c.root + " " + c.suffix;
        EXPECT_THAT(show(fretPositions(c.instrument, c.root, c.suffix, fake)), ElementsAreArray(c.positions))
            << label;
        EXPECT_EQ(isComputed(c.instrument, c.root, c.suffix, fake), c.computed) << label;
    }
}

TEST(ChordTheory, ComputedDiagrams)
{
    const std::vector<int> guitar{4, 9, 2, 7, 11, 4};
    struct Case {
        std::vector<int> tuning;
        std::set<int> tones;
        const char* diagram;  // "" for none
    };
    // Each string takes the lowest fret from 0 to 4 that sounds a wanted tone: for C major the A
    // string goes from 9 to 0 at fret 3, the D string from 2 to 4 at fret 2. Fingers are numbered
    // in string order, not by fret, and open or muted strings get 0. If no string reaches a tone
    // there is no diagram.
    const std::vector<Case> cases{
        {guitar, {0, 4, 7}, "0 3 2 0 1 0 / 0 1 2 0 3 0 / 1"},
        // The D string reaches only D..F# in frets 0-4; the fifth and sixth fretted strings share finger 4.
        {guitar, {0, 7}, "3 3 -1 0 1 3 / 1 2 0 0 3 4 / 1"},
        {{7, 2, 9, 4}, {0, 4, 7}, "0 2 3 0 / 0 1 2 0 / 1"},
        {{0, 0}, {4}, "4 4 / 1 2 / 1"},  // fret 4 is the last one tried ...
        {{0, 0}, {5}, ""},               // ... and fret 5 is never tried
        {{0, 4, 7}, {0, 4, 7}, "0 0 0 / 0 0 0 / 1"},
        {guitar, {}, ""},
        {{}, {0, 4, 7}, ""},
    };
    for (const Case& c : cases) {
        const std::optional<DiagramPosition> diagram = computeDiagram(c.tuning, c.tones);
        EXPECT_EQ(diagram ? show(*diagram) : std::string(), c.diagram) << c.diagram;
    }
}

// The word "absent" keeps a missing voicing apart from one without notes, which would print as an
// empty string. A finger follows in brackets only where the note has one.
std::string show(const std::optional<std::vector<PianoNote>>& voicing)
{
    if (!voicing)
        return "absent";
    std::string out;
    for (const PianoNote& n : *voicing) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(n.note);
        if (n.finger)
            out += "(" + std::to_string(*n.finger) + ")";
    }
    return out;
}

TEST(ChordTheory, PianoVoicings)
{
    // A is 9: the bass sounds there without a finger, and the chord sits an octave higher at 21
    // plus 0, 4 and 7, that is 21, 25 and 28.
    EXPECT_EQ(show(pianoVoicing("A", "major")), "9 21(1) 25(3) 28(5)");
    EXPECT_EQ(show(pianoVoicing("C", "13")), "0 12(1) 14(2) 16(3) 19(4) 21(5) 22(1)");
    EXPECT_EQ(show(pianoVoicing("Db", "5")), "1 13(1) 20(5)");
    EXPECT_EQ(show(pianoVoicing("B", "mmaj11")), "11 23(1) 25(2) 26(3) 28(4) 30(5) 34(1)");  // the highest
    EXPECT_EQ(show(pianoVoicing("Cb", "major")), "absent");
    EXPECT_EQ(show(pianoVoicing("C", "7#5")), "absent");
}

TEST(ChordTheory, PianoFingersByToneCount)
{
    // The index is the tone count. Two to five tones end on finger 5, leaving out fingers in
    // between as needed; from the sixth tone on the fingers start again at 1.
    const std::vector<std::vector<int>> fingers{
        {}, {1}, {1, 5}, {1, 3, 5}, {1, 2, 3, 5}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 1}, {1, 2, 3, 4, 5, 1, 2},
    };
    for (std::size_t count = 0; count < fingers.size(); ++count)
        EXPECT_EQ(pianoFingers(static_cast<int>(count)), fingers[count]) << count;
}

TEST(ChordTheory, PlaybackIntervalsFromTableOrParse)
{
    // Intervals count from the root and may pass the octave: "13b9" parses to third 4, fifth 7,
    // seventh 10, flat ninth 13 and thirteenth 21. Text without any known part, such as "xyz",
    // still gives a major triad, whereas chordPitchClasses answers nullopt for a suffix it has no
    // formula for.
    const std::vector<std::pair<const char*, std::vector<int>>> cases{
        {"minor", {0, 3, 7}},
        {"11", {0, 4, 7, 10, 14, 17}},  // the table, not the parse (which drops the ninth)
        {"7sus2", {0, 2, 7, 10}},
        {"sus2sus4", {0, 2, 5, 7}},
        // Outside the table: parsed lower-cased.
        {"13b9", {0, 4, 7, 10, 13, 21}},
        {"m7sus4", {0, 5, 7, 10}},
        {"Sus2sus4", {0, 5, 7}},  // sus2 yields to sus2sus4, sus4 stays
        {"m7sus2", {0, 2, 7, 10}},
        {"augb5", {0, 4, 6}},     // b5 beats aug
        {"dim7b5", {0, 3, 6, 9}}, // dim: minor third, sixth extra, no seventh
        {"Maj7", {0, 4, 7, 11}},  // "maj" is no minor "m"
        {"min7", {0, 3, 7, 10}},
        {"mMaj9", {0, 3, 7, 10, 14}},  // case-sensitive table miss: no "maj7" in the text
        {"6add9", {0, 4, 7, 9, 10, 14}},
        {"7#11", {0, 4, 7, 10, 18}},
        {"", {0, 4, 7}},
        {"xyz", {0, 4, 7}},
    };
    for (const auto& [suffix, intervals] : cases)
        EXPECT_EQ(intervalsFor(suffix), intervals) << '"' << suffix << '"';
}

} // namespace
