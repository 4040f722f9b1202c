/*
 * Checks the figures shown for a setlist: its title, date label, estimated length, summary line
 * and the key a song is played in. Setlists and libraries are built in memory, and songs reach the
 * estimate and the summary through the library's lookup, so a row can name a song that is not
 * there. Three of the tests walk a table of cases, one setlist or song per entry. Texts are
 * compared exactly, down to separators and suffixes.
 */
#include "features/setlist/effective_key.h"
#include "features/setlist/setlist_figures.h"

#include "export_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace exporttest;

TEST(SetlistFigures, TitleAndDateLabel)
{
    // Only the outer blanks go. The colon and the slash stay, so the title is not a ready file
    // name.
    Setlist s{.name = QStringLiteral("  Friday: Acme/Bar  ")};
    EXPECT_EQ(str(setlistTitle(s)), "Friday: Acme/Bar");
    EXPECT_EQ(setlistDateLabel(s), std::nullopt);
    // A name of nothing but blanks is empty after trimming and falls back to the fixed word.
    s.name = QStringLiteral(" \t ");
    EXPECT_EQ(str(setlistTitle(s)), "Setlist");

    // The local calendar day, in US English, whatever the stored zone: 23:30 UTC on the 14th is
    // already the 15th in Berlin.
    s.date = at(2026, 3, 14, 23, 59);
    EXPECT_EQ(str(setlistDateLabel(s)), "Mar 14, 2026");
    // This case needs a local zone ahead of UTC: one hour in March makes 23:30 UTC into 00:30 of
    // the next day.
    s.date = LocalDateTime::parse("2026-03-14T23:30:00Z");
    EXPECT_EQ(str(setlistDateLabel(s)), "Mar 15, 2026");
    s.date = at(2027, 12, 5);
    EXPECT_EQ(str(setlistDateLabel(s)), "Dec 5, 2027");
}

TEST(SetlistFigures, EstimateAddsSongLengthsAndTheMinutesOfNoteRows)
{
    const Library library{Song{.id = QStringLiteral("a"), .durationSec = 185},
                          Song{.id = QStringLiteral("b")},
                          Song{.id = QStringLiteral("neg"), .durationSec = -5}};
    const struct {
        SetlistItem row;
        qint64 seconds;
    } cases[] = {
        {songRow(QStringLiteral("a")), 185},
        {songRow(QStringLiteral("b")), 0},      // no length
        {songRow(QStringLiteral("gone")), 0},   // not in the library
        {SetlistItem{}, 0},                     // a song row without an id
        {noteRow(QStringLiteral("Break 15 min")), 900},
        {noteRow(QStringLiteral("10-min changeover")), 600},
        {noteRow(QStringLiteral("10 - min")), 600},
        {noteRow(QStringLiteral("5MIN")), 300},
        {noteRow(QStringLiteral("2 mins then 3 min")), 120}, // the first match only
        {noteRow(QStringLiteral("Talk a minute")), 0},
        {noteRow(QStringLiteral("min 5")), 0},
        {noteRow(QString()), 0},
    };
    for (const auto& c : cases) {
        // Each row stands alone in its setlist, so the total is that row's own share.
        const Setlist s{.items = {c.row}};
        EXPECT_EQ(estimatedSeconds(s, library.lookup()), c.seconds)
            << str(c.row.note.value_or(QStringLiteral("song ") + c.row.songId.value_or(QStringLiteral("(no id)"))));
    }
    // The same song twice counts twice: 185 + 900 + 185 = 1270 seconds.
    const Setlist all{.items = {songRow(QStringLiteral("a")), noteRow(QStringLiteral("Break 15 min")),
                                songRow(QStringLiteral("a"))}};
    EXPECT_EQ(estimatedSeconds(all, library.lookup()), 185 + 900 + 185);
}

TEST(SetlistFigures, EstimateSaturatesInsteadOfOverflowing)
{
    const qint64 max = std::numeric_limits<qint64>::max();
    const Library library{Song{.id = QStringLiteral("long"), .durationSec = max - 10}};
    // The number itself does not fit into 64 bits, so the limit has to hold while the digits are
    // read, before the minutes become seconds.
    const Setlist huge{.items = {noteRow(QStringLiteral("Break 99999999999999999999999 min"))}};
    EXPECT_EQ(estimatedSeconds(huge, library.lookup()), max);
    // Here the number fits but its product does not: 153722867280912931 * 60 is 53 above the
    // maximum. One minute less would still fit.
    const Setlist sixtyTimes{.items = {noteRow(QStringLiteral("153722867280912931 min"))}};
    EXPECT_EQ(estimatedSeconds(sixtyTimes, library.lookup()), max);
    // Both rows fit on their own. Only adding 60 to max - 10 passes the limit, so the running sum
    // must saturate too.
    const Setlist sum{.items = {songRow(QStringLiteral("long")), noteRow(QStringLiteral("1 min"))}};
    EXPECT_EQ(estimatedSeconds(sum, library.lookup()), max);
    // The maximum divided by 60 is 153722867280912930.1, which rounds down. Adding 30 to the
    // seconds before dividing would overflow here.
    EXPECT_EQ(str(setlistSummary(sum, library.lookup())), "1 songs · ~153722867280912930 min");
}

TEST(SetlistFigures, SummaryCountsSongRowsAndRoundsMinutesHalfAway)
{
    // The two lengths lie on either side of the rounding edge: 89 s is 1.48 minutes and gives 1,
    // 90 s is exactly 1.5 and gives 2.
    const Library library{Song{.id = QStringLiteral("a"), .durationSec = 89},
                          Song{.id = QStringLiteral("b"), .durationSec = 90}};
    // An estimate of zero leaves its part out, while a target of 0 is shown because it is set. The
    // count takes song rows whether or not the library has the song, and a note row adds nothing
    // to it.
    const struct {
        Setlist setlist;
        const char* summary;
    } cases[] = {
        {Setlist{}, "0 songs"},
        {Setlist{.items = {songRow(QStringLiteral("gone"))}}, "1 songs"},
        {Setlist{.items = {songRow(QStringLiteral("a"))}}, "1 songs · ~1 min"},
        {Setlist{.items = {songRow(QStringLiteral("b"))}}, "1 songs · ~2 min"},
        {Setlist{.targetMinutes = 45, .items = {noteRow(QStringLiteral("Break"))}}, "0 songs · target 45 min"},
        {Setlist{.targetMinutes = 0}, "0 songs · target 0 min"},
        {friday(), "3 songs · ~18 min · target 45 min"},
    };
    for (const auto& c : cases) {
        // The rows of friday() name songs of its own library, so that entry is told apart by its
        // setlist id.
        const Library& lib = c.setlist.id == u"g1" ? fridayLibrary() : library;
        EXPECT_EQ(str(setlistSummary(c.setlist, lib.lookup())), c.summary);
    }
}

TEST(SetlistFigures, EffectiveKeyTransposesTheStoredKeyOrTakesTheFirstChord)
{
    // A stored key wins over the chords and shows its shift, if there is one. The shift wraps at
    // twelve semitones, but the label keeps the full number: G with 14 gives "A (+14)". A key from
    // the chords is shifted as well, yet is marked only as coming from them: [Am] with 2 gives "Bm
    // (from chords)". Of the chord, just the root and minor remain, so "maj7" must not be read as
    // minor.
    const struct {
        std::optional<QString> key;
        qint64 transpose;
        const char* lyrics;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral("G"), 2, "", QStringLiteral("A (+2)")},
        {QStringLiteral("G"), -1, "", QStringLiteral("F# (-1)")},
        {QStringLiteral("G"), 14, "", QStringLiteral("A (+14)")},
        {QStringLiteral("Bb"), 0, "[C]x", QStringLiteral("Bb")},
        {QStringLiteral("  "), 0, "[C]x", QStringLiteral("C (from chords)")}, // a blank key is no key
        {std::nullopt, 0, "la [Dmaj7/F#] la [G]", QStringLiteral("D (from chords)")},
        {std::nullopt, 0, "[Ebmin]", QStringLiteral("Ebm (from chords)")},
        {std::nullopt, 0, "[Am7]", QStringLiteral("Am (from chords)")},
        {std::nullopt, 0, "[Cmaj7]", QStringLiteral("C (from chords)")},
        {std::nullopt, 0, "[B♭m]", QStringLiteral("Bbm (from chords)")},
        {std::nullopt, 2, "[Am]", QStringLiteral("Bm (from chords)")},
        {std::nullopt, 0, "[Verse 1] [x2] [Am]", QStringLiteral("Am (from chords)")},
        {std::nullopt, 0, "[ Am ]", std::nullopt}, // the root must start the untrimmed content
        {std::nullopt, 0, "[ Am ] [G]", QStringLiteral("G (from chords)")},
        {std::nullopt, 0, "no chords at all", std::nullopt},
        {std::nullopt, 0, "[Am", std::nullopt},
    };
    for (const auto& c : cases) {
        // Decoded as UTF-8 because one case holds the flat sign, which the result spells as "b".
        const Song song{.lyrics = QString::fromUtf8(c.lyrics), .songKey = c.key, .transpose = c.transpose};
        EXPECT_EQ(effectiveKey(song), c.expected) << str(c.key) << " " << c.transpose << " " << c.lyrics;
    }
    // Called directly, the helper returns the bare key. The "(from chords)" suffix is added by
    // effectiveKey.
    EXPECT_EQ(firstChordKey(QStringLiteral("[Dmaj7/F#]")), QStringLiteral("D"));
}

} // namespace
