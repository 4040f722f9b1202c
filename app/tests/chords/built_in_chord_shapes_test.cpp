// The chord shapes compiled into the app, as converted from the pinned package at build time.

#include "chord_shape_converter.h"
#include "features/chords/chord_shape_dataset.h"
#include "features/chords/instruments.h"

#include <gmock/gmock.h>

#include <string>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The chord library's types for every root, in the order it offers them.
const std::vector<std::string> kTypes{
    "major", "minor", "dim",   "dim7",   "sus2",  "sus4", "sus2sus4", "7sus4", "alt",     "aug",   "5",
    "6",     "69",    "7",     "7b5",    "aug7",  "9",    "9b5",      "aug9",  "7b9",     "7#9",   "11",
    "9#11",  "13",    "maj7",  "maj7b5", "maj7#5", "maj9", "maj11",   "maj13", "m6",      "m7",    "m7b5",
    "m9",    "m69",   "m11",   "mmaj7",  "mmaj7b5", "mmaj9", "mmaj11", "add9",  "madd9",
};

// Puts frets, fingers and base fret into one string, so a single comparison covers all three and a
// mismatch prints the whole shape.
std::string show(const DiagramPosition& p)
{
    std::string out = p.frets;
    out += " / ";
    out += p.fingers;
    out += " / ";
    out += std::to_string(p.baseFret);
    return out;
}

// Goes through fretPositions, so the result may be a stored shape or a computed one. The empty
// check has to come first, because front() on an empty vector is undefined; "none" cannot be
// mistaken for a shape, which holds slashes.
std::string first(Instrument instrument, const char* root, const char* suffix)
{
    const std::vector<DiagramPosition> positions = fretPositions(instrument, root, suffix);
    return positions.empty() ? std::string("none") : show(positions.front());
}

// Reads the dataset itself, not fretPositions, so computed shapes play no part. The dataset's
// order is kept, since the tests below compare place by place.
std::vector<std::string> suffixes(Instrument instrument, const char* root)
{
    std::vector<std::string> out;
    for (const ChordShapes& chord : builtInChordShapes().chords(instrument, root))
        out.push_back(chord.suffix);
    return out;
}

TEST(BuiltInChordShapes, RootsAndChordTypesOfBothInstruments)
{
    const ChordShapeDataset& shapes = builtInChordShapes();
    for (const Instrument instrument : {Instrument::guitar, Instrument::ukulele}) {
        EXPECT_THAT(shapes.roots(instrument),
                    ElementsAre("C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"));
        for (const std::string& root : shapes.roots(instrument)) {
            std::vector<std::string> types = suffixes(instrument, root.c_str());
            // Ends the test when a root has too few types; otherwise first(kTypes.size()) would
            // ask the span for more elements than it has, which is undefined.
            ASSERT_GE(types.size(), kTypes.size()) << root;
            EXPECT_TRUE(std::ranges::equal(std::span(types).first(kTypes.size()), kTypes)) << root;
            // After the types only slash chords, and those on the guitar alone.
            for (std::size_t i = kTypes.size(); i < types.size(); ++i) {
                // This body runs only for suffixes past the shared types, so a single extra suffix
                // on the ukulele already fails.
                EXPECT_EQ(instrument, Instrument::guitar);
                EXPECT_NE(types[i].find('/'), std::string::npos) << root << ' ' << types[i];
            }
        }
    }
    std::vector<std::string> expectedC = kTypes;
    expectedC.insert(expectedC.end(), {"/E", "/F", "/G"});
    EXPECT_THAT(suffixes(Instrument::guitar, "C"), ElementsAreArray(expectedC));
    // A slash suffix can carry a quality before the slash, as "m/C#" does under root E, and not
    // just a bass as in "/G".
    EXPECT_THAT(suffixes(Instrument::guitar, "E"), ::testing::Contains("m/C#"));

    for (const Instrument other : {Instrument::piano, Instrument::mandolin, Instrument::banjo})
        EXPECT_THAT(shapes.roots(other), IsEmpty());
    // Neither a root the dataset lacks nor an instrument without data is an error: both give an
    // empty list.
    EXPECT_THAT(shapes.chords(Instrument::guitar, "Bb"), IsEmpty());
    EXPECT_THAT(shapes.chords(Instrument::mandolin, "C"), IsEmpty());
}

TEST(BuiltInChordShapes, TotalsOfTheConversion)
{
    struct Totals {
        std::size_t chords = 0;
        std::size_t positions = 0;
        std::size_t slash = 0;
    };
    const auto count = [](Instrument instrument) {
        Totals t;
        for (const std::string& root : builtInChordShapes().roots(instrument)) {
            for (const ChordShapes& chord : builtInChordShapes().chords(instrument, root)) {
                ++t.chords;
                t.positions += chord.positions.size();
                // The comparison yields a bool that adds 1 or 0: "/E" raises slash, "major" leaves
                // it.
                t.slash += chord.suffix.find('/') != std::string::npos;
            }
        }
        return t;
    };
    const Totals guitar = count(Instrument::guitar);
    // Twelve roots with the 42 entries of kTypes give 504 chords, the ukulele's total, and 48
    // slash chords bring the guitar to 552. A change to the package or to the type list shifts
    // these numbers.
    EXPECT_EQ(guitar.chords, 552u);
    EXPECT_EQ(guitar.slash, 48u);
    EXPECT_EQ(guitar.positions, 2066u);
    const Totals ukulele = count(Instrument::ukulele);
    EXPECT_EQ(ukulele.chords, 504u);
    EXPECT_EQ(ukulele.slash, 0u);
    EXPECT_EQ(ukulele.positions, 1829u);
}

TEST(BuiltInChordShapes, ShapesAsTheChordLibraryGetsThem)
{
    const std::vector<DiagramPosition> cMajor = fretPositions(Instrument::guitar, "C", "major");
    ASSERT_EQ(cMajor.size(), 4u);
    EXPECT_EQ(show(cMajor[0]), "-1 3 2 0 1 0 / 0 3 2 0 1 0 / 1");
    // The stored list comes back whole and in order, not just its first shape.
    EXPECT_EQ(cMajor, builtInChordShapes().positions(Instrument::guitar, "C", "major"));
    EXPECT_FALSE(isComputed(Instrument::guitar, "C", "major"));

    // No fifth chords in the package: computed, with the note on suggested shapes.
    EXPECT_THAT(fretPositions(Instrument::guitar, "C", "5"),
                ElementsAre(DiagramPosition{"3 3 -1 0 1 3", "1 2 0 0 3 4", 1}));
    EXPECT_TRUE(isComputed(Instrument::guitar, "C", "5"));

    EXPECT_EQ(first(Instrument::guitar, "A#", "major"), "-1 1 3 3 3 1 / 0 1 2 3 4 1 / 1");
    EXPECT_EQ(first(Instrument::ukulele, "C", "major"), "0 0 0 3 / 0 0 0 3 / 1");
    EXPECT_EQ(first(Instrument::ukulele, "F#", "m7"), "2 4 2 4 / 1 3 2 4 / 1");
    // The dataset has nothing for the mandolin, so this shape is computed: on strings G, D, A and
    // E the frets 0 2 3 0 sound G, E, C and E.
    EXPECT_EQ(first(Instrument::mandolin, "C", "major"), "0 2 3 0 / 0 1 2 0 / 1");

    // Sharp names only, exact case: a flat root gets the computed shape.
    EXPECT_EQ(fretPositions(Instrument::guitar, "Bb", "major").size(), 1u);
    EXPECT_TRUE(isComputed(Instrument::guitar, "Bb", "major"));
    EXPECT_THAT(builtInChordShapes().positions(Instrument::guitar, "c", "major"), IsEmpty());
    EXPECT_THAT(builtInChordShapes().positions(Instrument::guitar, "C", "Major"), IsEmpty());
    EXPECT_THAT(builtInChordShapes().positions(Instrument::guitar, "C", "7sg"), IsEmpty());  // dropped
    EXPECT_THAT(builtInChordShapes().positions(Instrument::ukulele, "C", "13b9"), IsEmpty());
    EXPECT_THAT(builtInChordShapes().positions(Instrument::guitar, "E", "m/C#"), ::testing::Not(IsEmpty()));
}

// The converter's types, the formula table and kTypes must hold the same suffixes; as sets, their
// order and repeats do not count. A type added to just one of them fails here, and without a
// formula a chord that has no stored position could not be computed.
TEST(BuiltInChordShapes, EveryOfferedTypeHasAFormula)
{
    std::set<std::string> formulas;
    for (const SuffixIntervals& formula : chordFormulaTable())
        formulas.emplace(formula.suffix);
    std::set<std::string> converted(chordLibraryTypes().begin(), chordLibraryTypes().end());
    EXPECT_EQ(converted, formulas);
    EXPECT_EQ(std::set<std::string>(kTypes.begin(), kTypes.end()), formulas);
}

} // namespace
