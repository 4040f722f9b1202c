/*
 * Checks how song keys are turned into chord lists and note spellings. diatonicChords takes exact
 * major key names, while the functions for song keys accept what a user might type, including
 * minor keys, and settle on one spelling. Unknown keys give an empty chord list but still a usable
 * row of chromatic roots. The last test covers the pitch values derived from a chord's name.
 */
#include "features/lyrics/key_theory.h"

#include <QStringList>

#include <gmock/gmock.h>

#include <string>

namespace {

using ::testing::ElementsAre;

std::string names(const QList<DiatonicChord>& chords)
{
    QStringList out;
    for (const DiatonicChord& c : chords)
        out.append(c.name);
    return out.join(u' ').toStdString();
}

TEST(KeyTheory, DiatonicChordsOfEveryMajorKey)
{
    const QList<DiatonicChord> fSharp = diatonicChords(u"F#");
    ASSERT_EQ(fSharp.size(), 6);
    QString described;
    // The minor flag prints as an m after the numeral, so the flag and the numeral's lower case
    // are both checked.
    for (const DiatonicChord& c : fSharp)
        described += c.name + u':' + c.roman + (c.minor ? QStringLiteral("m ") : QStringLiteral(" "));
    EXPECT_EQ(described.toStdString(), "F#:I G#m:iim A#m:iiim B:IV C#:V D#m:vim ");

    // In every key the six triads stack the scale: I ii iii IV V vi at 0 2 4 5 7 9 semitones.
    const char16_t* keys[] = {u"C", u"G", u"D", u"A", u"E", u"B", u"F#", u"Db", u"Ab", u"Eb", u"Bb", u"F"};
    // Roots are compared modulo 12 because scales wrap past B: in G the fourth chord is C, (7 + 5)
    // % 12 = 0.
    const int steps[] = {0, 2, 4, 5, 7, 9};
    for (const char16_t* key : keys) {
        const QList<DiatonicChord> chords = diatonicChords(QStringView(key));
        ASSERT_EQ(chords.size(), 6);
        const int tonic = chords[0].rootPc();
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(chords[i].rootPc(), (tonic + steps[i]) % 12) << chords[i].name.toStdString();
    }
    // The lookup is by exact spelling, so Gb is unknown here although F# is the same pitch, and
    // minor keys are not taken.
    EXPECT_THAT(diatonicChords(u"Gb"), ElementsAre());
    EXPECT_THAT(diatonicChords(u"Am"), ElementsAre());
    EXPECT_THAT(diatonicChords(u""), ElementsAre());
}

// Blanks are ignored and the root may be lower case, but the minor suffix must be lower case, so
// "A Minor" gives nothing. A minor key uses the chords of its relative major, starting from the
// tonic: Ebm becomes D#m and draws on F# major.
TEST(KeyTheory, ChordsForTypedSongKeys)
{
    struct Case {
        const char16_t* key;
        const char* chords;
    } cases[] = {
        {u"G", "G Am Bm C D Em"},
        {u"Am", "Am C Dm Em F G"},
        {u"a minor", "Am C Dm Em F G"},
        {u" A  m ", "Am C Dm Em F G"},
        {u"Amin", "Am C Dm Em F G"},
        {u"F#m", "F#m A Bm C#m D E"},
        {u"F\u266Fm", "F#m A Bm C#m D E"},
        {u"C#", "Db Ebm Fm Gb Ab Bbm"},
        {u"Ebm", "D#m F# G#m A#m B C#"},
        {u"e\u266D", "Eb Fm Gm Ab Bb Cm"},
        {u"Gb", "F# G#m A#m B C# D#m"},
        {u"A#", "Bb Cm Dm Eb F Gm"},
        {u"E#", "F Gm Am Bb C Dm"},
        {u"Cb", "B C#m D#m E F# G#m"},
        {u"b b m", "Bbm Db Ebm Fm Gb Ab"},
        {u"Amaj", ""},
        {u"A major", ""},
        {u"AM", ""},
        {u"Am7", ""},
        {u"A Minor", ""},
        {u"Fb", ""},
        {u"B#", ""},
        {u"H", ""},
        {u"", ""},
        {u"   ", ""},
        {u"A#b", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(chordsForSongKey(QStringView(c.key))), c.chords) << QString::fromUtf16(c.key).toStdString();
}

// A minor key keeps the order of its relative major with the tonic moved to the front: "C F G Am
// Dm Em" becomes "Am C F G Dm Em".
TEST(KeyTheory, QuickChordsStartWithTheTonic)
{
    EXPECT_EQ(names(quickChordsForSongKey(u"Am")), "Am C F G Dm Em");
    EXPECT_EQ(names(quickChordsForSongKey(u"C")), "C F G Am Dm Em");
    EXPECT_EQ(names(quickChordsForSongKey(u"c#m")), "C#m E A B F#m G#m");
    EXPECT_EQ(names(quickChordsForSongKey(u"Amaj")), "");
}

// The spelling follows the key after respelling, so C# counts as Db and gets flats, while Gb
// counts as F# and gets sharps. Minor keys go by their relative major, and unknown keys fall back
// to sharps.
TEST(KeyTheory, ChromaticRootsFollowTheKeysSpelling)
{
    const std::string sharps = "C C# D D# E F F# G G# A A# B";
    const std::string flats = "C Db D Eb E F Gb G Ab A Bb B";
    struct Case {
        const char16_t* key;
        std::string roots;
    } cases[] = {
        {u"Dm", flats},  {u"F", flats},   {u"Bb", flats},  {u"Cm", flats},  {u"C#", flats},
        {u"F#", sharps}, {u"G", sharps},  {u"C", sharps},  {u"Am", sharps}, {u"Gb", sharps},
        {u"H", sharps},  {u"", sharps},   {u"Fb", sharps},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chromaticRootsForKey(QStringView(c.key)).join(u' ').toStdString(), c.roots)
            << QString::fromUtf16(c.key).toStdString();
}

TEST(KeyTheory, DerivedRootAndTriad)
{
    const QList<DiatonicChord> c = diatonicChords(u"C");
    // Notes are the base, 60 by default, plus the root's pitch class, then a third and a fifth.
    // For A minor that is 60 + 9 = 69, then 3 and 7 above it.
    EXPECT_THAT(c[5].triad(), ElementsAre(69, 72, 76));
    EXPECT_THAT(c[0].triad(), ElementsAre(60, 64, 67));
    EXPECT_THAT(c[1].triad(48), ElementsAre(50, 53, 57));
    EXPECT_EQ(c[5].rootName(), QStringLiteral("A"));

    const DiatonicChord eSharp{QStringLiteral("E#"), QStringLiteral("VII"), false};
    EXPECT_EQ(eSharp.rootPc(), 5);
    const DiatonicChord unknown{QStringLiteral("Hm"), QStringLiteral("ii"), true};
    EXPECT_EQ(unknown.rootName(), QStringLiteral("H"));
    // An unknown root also gives 0, the value for C, so the number alone does not show that the
    // name was understood.
    EXPECT_EQ(unknown.rootPc(), 0);
    EXPECT_EQ(DiatonicChord{}.rootName(), QString());
    // The minor flag makes rootName drop the trailing m, which must also work when there is no
    // character to drop.
    EXPECT_EQ((DiatonicChord{QString(), QString(), true}.rootName()), QString());
}

} // namespace
