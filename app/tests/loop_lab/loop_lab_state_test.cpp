/*
 * Checks the rules of the Loop Lab's state without any page: which chord text can be played, how
 * long a loop or song gets, and how the chord line and the selected section stay in step. It also
 * covers how a section is read from and written to JSON, and how key numbers become names.
 */
#include "features/tools/screens/loop_lab_state.h"

#include <gtest/gtest.h>

namespace {

// Pieces are split at spaces and commas, and each needs a capital root the player knows.
// Lower-case letters, H, Fb and B# are skipped without spoiling their neighbours, and "C/E" is one
// chord, not two.
TEST(LoopLabChords, ParsesOnlyPiecesWithAPlayableRoot)
{
    const struct {
        const char* text;
        int count;
    } cases[] = {
        {"Am, F  C,G", 4}, {",Am", 1}, {"am f", 0}, {"H", 0}, {"Fb", 0}, {"B#", 0}, {"C/E", 1}, {"x y", 0},
        {"Bbmaj7 F#m", 2}, {"🎸 Am", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseChords(QString::fromUtf8(c.text)).size(), c.count) << c.text;
}

// A fresh state has no drum bars, so the count passed in is the exact number in the sequence.
LoopLabState withBars(int drumBars, const char* chords, bool drums, bool bass, bool pad)
{
    LoopLabState s;
    for (int i = 0; i < drumBars; ++i)
        s.addFirstPresetBar();
    s.setChordsText(QString::fromUtf8(chords));
    s.drumsOn = drums;
    s.bassOn = bass;
    s.padOn = pad;
    return s;
}

// Three drum bars against four chords meet again after 12 bars. One chord alone would give 1 bar,
// but the result is raised to 2, and 16 is the ceiling. A state with every layer off still gets a
// length, here 4.
TEST(LoopLabChords, LoopLengthIsTheCommonMultipleOfDrumAndChordBars)
{
    const struct {
        int drumBars;
        const char* chords;
        bool drums, bass, pad;
        int bars;
    } cases[] = {
        {3, "Am F C G", true, true, false, 12},
        {3, "Am F C G Dm E A7 B", true, true, true, 16}, // 24 clamps to 16
        {1, "Am", false, true, true, 2},
        {1, "Am F C G", false, false, false, 4},
        {2, "", true, true, true, 2},
        {2, "Am F C G", true, false, false, 2}, // chords do not count with bass and pad off
    };
    for (const auto& c : cases)
        EXPECT_EQ(withBars(c.drumBars, c.chords, c.drums, c.bass, c.pad).bars(), c.bars) << c.chords;
}

// Verse has 2 chords played twice, 4 bars. Gap has no playable chord and is dropped, so Chorus
// moves up to index 1. Its 9 repeats clamp to 4, giving 8 bars and 12 in total. A layer sounds
// when both its own switch and the section's are on.
TEST(LoopLabSong, SectionsWithoutChordsFallAwayAndRepeatsClamp)
{
    LoopLabState s;
    s.sections = {LoopSection{QStringLiteral("Verse"), QStringLiteral("Am F"), 2},
        LoopSection{QStringLiteral("Gap"), QStringLiteral("x y"), 3},
        LoopSection{QStringLiteral("Chorus"), QStringLiteral("C G"), 9, true, false, true}};
    s.bassOn = true;
    s.padOn = false;
    const auto song = s.songSections();
    ASSERT_EQ(song.size(), 2u);
    EXPECT_EQ(song[1].repeats, 4);
    EXPECT_FALSE(song[1].bass);
    EXPECT_FALSE(song[0].pad); // the layer switch wins over the section's own
    EXPECT_EQ(s.songBars(), 12);
}

TEST(LoopLabSong, NothingSoundsWithoutChordsAndWithDrumsOff)
{
    LoopLabState s = withBars(1, "x y", false, true, true);
    EXPECT_EQ(s.songBars(), 0);
    EXPECT_FALSE(s.anythingOn());
    s.drumsOn = true;
    EXPECT_TRUE(s.anythingOn());
}

// An index past the end is clamped: 5 becomes 1 with two sections. Selecting a section loads its
// chords into the chord line, and later edits go back to that section while the other one keeps
// its text.
TEST(LoopLabSong, TheChordLineFollowsTheSelectedSection)
{
    LoopLabState s;
    s.sections.append(LoopSection{QStringLiteral("Chorus"), QStringLiteral("C G")});
    s.selectSection(5);
    EXPECT_EQ(s.selectedSection, 1);
    EXPECT_EQ(s.chordsText, QStringLiteral("C G"));
    s.setChordsText(QStringLiteral("D A"));
    EXPECT_EQ(s.sections[1].chords, QStringLiteral("D A"));
    EXPECT_EQ(s.sections[0].chords, QStringLiteral("Am F C G"));
}

// Missing and null fields take their defaults, and 2.9 repeats are cut to 2, not rounded. Ordered
// JSON keeps the keys in writing order, so the dumped text can be compared exactly.
TEST(LoopLabSong, SectionJsonReadsDefaultsAndRejectsWrongKinds)
{
    using J = nlohmann::ordered_json;
    const LoopSection read = LoopSection::fromJson(J::parse(R"({"c":"Am","y":2.9,"b":false,"n":null})"));
    EXPECT_EQ(read, (LoopSection{QStringLiteral("Loop"), QStringLiteral("Am"), 2, true, false, true}));
    EXPECT_EQ(read.toJson().dump(), R"({"n":"Loop","c":"Am","y":2,"d":true,"b":false,"p":true})");
    // The JSON library's own exceptions do not derive from runtime_error, so a wrong kind of value
    // has to be reported by fromJson itself for these checks to pass.
    EXPECT_THROW(LoopSection::fromJson(J::parse(R"({"n":3})")), std::runtime_error);
    EXPECT_THROW(LoopSection::fromJson(J::parse(R"({"d":"yes"})")), std::runtime_error);
    EXPECT_THROW(LoopSection::fromJson(J::parse(R"([1])")), std::runtime_error);
}

// 15 wraps to 3 and -1 wraps to 11. The negative case needs care because % in C++ keeps the sign
// of the left side.
TEST(LoopLabSong, KeyNamesWrapBothWays)
{
    EXPECT_EQ(keyName(9), QStringLiteral("A"));
    EXPECT_EQ(keyName(15), QStringLiteral("D#"));
    EXPECT_EQ(keyName(-1), QStringLiteral("B"));
}

} // namespace
