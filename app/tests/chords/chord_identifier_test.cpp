/*
 * Checks how chords are named from fretted strings and from sets of pitch classes. Each case feeds
 * one input to identifyChord or identifyFromPitchClasses, turns the returned matches into names
 * and compares the whole list, so the number and order of the readings count as much as their
 * spelling. Further tests look at the parts of a match and at the sharp note names.
 */
#include "features/chords/chord_identifier.h"

#include <gmock/gmock.h>

#include <string>

namespace {

using ::testing::ElementsAreArray;

// Keeps the order of the matches, because the tests expect the reading whose root is the bass to
// come first.
std::vector<std::string> names(const std::vector<ChordMatch>& matches)
{
    std::vector<std::string> out;
    for (const ChordMatch& m : matches)
        out.push_back(m.name());
    return out;
}

TEST(ChordIdentifier, NamesGuitarShapes)
{
    struct Case {
        std::vector<int> frets;
        std::vector<std::string> names;
    };
    // Frets run from the lowest string up, with -1 for a string not played. {-1, 3, 2, 0, 1, 0}
    // sounds C, E, G, C and E, which leaves three pitch classes and the one reading "C".
    const std::vector<Case> cases{
        {{-1, 3, 2, 0, 1, 0}, {"C"}},
        {{-1, 0, 2, 2, 1, 0}, {"Am"}},
        {{3, 2, 0, 0, 0, 3}, {"G"}},
        {{-1, -1, 0, 2, 3, 2}, {"D"}},
        {{0, 2, 2, 1, 0, 0}, {"E"}},
        {{-1, 0, 2, 0, 1, 0}, {"Am7", "C6/A"}},
        {{0, 2, 2, 1, 3, 0}, {"E7"}},
        {{-1, 3, 5, 5, -1, -1}, {"C5"}},
        {{-1, 12, 2, 0, 1, 0}, {"C6/E", "Am7/E"}},  // the bass is the lowest note, not the lowest string
        {{-1, 3, 2, 0, 1, 0, 5, 7}, {"C"}},         // entries past the sixth are ignored
        {{-1, 3, 5}, {"C5"}},                       // fewer entries: only those given
        {{-1, -1, -1, -1, -1, -1}, {}},
        {{}, {}},
        {{-1, -1, -1, 0, -1, -1}, {}},  // one note
        {{0, -1, -1, -1, -1, 0}, {}},   // two Es: one pitch class
    };
    for (const Case& c : cases) {
        std::string shape;
        for (const int f : c.frets)
            shape += std::to_string(f) + ' ';
        EXPECT_THAT(names(identifyChord(c.frets)), ElementsAreArray(c.names)) << shape;
    }
}

TEST(ChordIdentifier, RecordAndNameParts)
{
    const std::vector<ChordMatch> matches = identifyChord(std::vector<int>{-1, 0, 2, 0, 1, 0});
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0], (ChordMatch{"A", "m7", "A"}));
    // The same notes read from C: the bass stays A, so name() appends it as "/A". In the match
    // before, root and bass agree and nothing is appended.
    EXPECT_EQ(matches[1], (ChordMatch{"C", "6", "A"}));
    EXPECT_EQ((ChordMatch{"C", "mMaj7", "C"}).name(), "CmMaj7");
    EXPECT_EQ((ChordMatch{"F#", "", "C#"}).name(), "F#/C#");
}

TEST(ChordIdentifier, NamesPitchClassSetsRootPositionFirst)
{
    struct Case {
        std::set<int> pcs;
        // Without a bass the result is empty even for a full triad, as the nullopt case shows.
        std::optional<int> bass;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases{
        {{0, 4, 7, 9}, 0, {"C6", "Am7/C"}},
        {{0, 4, 7, 9}, 9, {"Am7", "C6/A"}},
        {{0, 3, 6, 9}, 0, {"Cdim7", "D#dim7/C", "F#dim7/C", "Adim7/C"}},
        {{0, 3, 6, 9}, 6, {"F#dim7", "Cdim7/F#", "D#dim7/F#", "Adim7/F#"}},  // then ascending from C
        {{0, 4, 8}, 0, {"Caug", "Eaug/C", "G#aug/C"}},
        {{0, 7}, 0, {"C5"}},
        {{0, 2, 7}, 0, {"Csus2", "Gsus4/C"}},
        {{0, 4, 7}, 2, {"C/D"}},  // a bass outside the set: every reading is inverted
        {{0, 4, 7, 11, 2}, 0, {"Cmaj9"}},
        {{0, 2, 4, 7}, 4, {"Cadd9/E"}},
        {{0, 3, 6, 10}, 0, {"Cm7b5", "D#m6/C"}},
        {{0, 3, 7, 11}, 0, {"CmMaj7"}},
        {{0, 1, 2}, 0, {}},
        {{0, 1, 6}, 0, {}},
        {{0}, 0, {}},
        {{}, 0, {}},
        {{0, 4, 7}, std::nullopt, {}},
        {{12, 16, 19}, 12, {"C"}},  // values beyond 11 are pitch classes modulo 12
    };
    for (const Case& c : cases) {
        std::string label;
        for (const int pc : c.pcs)
            label += std::to_string(pc) + ' ';
        label += "bass " + (c.bass ? std::to_string(*c.bass) : std::string("none"));
        EXPECT_THAT(names(identifyFromPitchClasses(c.pcs, c.bass)), ElementsAreArray(c.names)) << label;
    }
}

TEST(ChordIdentifier, SharpNoteNames)
{
    std::string all;
    for (int pc = 0; pc < 12; ++pc)
        all += std::string(sharpNoteName(pc)) + ' ';
    EXPECT_EQ(all, "C C# D D# E F F# G G# A A# B ");
    // Numbers outside 0 to 11 are not wrapped here, whereas identifyFromPitchClasses takes 12 as
    // 0.
    EXPECT_EQ(sharpNoteName(-1), "");
    EXPECT_EQ(sharpNoteName(12), "");
}

} // namespace
