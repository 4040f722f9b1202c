/*
 * Compares the two text exports of a song, ChordPro and a plain chord sheet, with their exact
 * expected output. ChordPro puts the song's fields into directive lines, turns section headings
 * into comments and keeps chords inline; the chord sheet lifts chords onto a line of their own
 * above the words. Directive values are also read back through a small reader kept here, which
 * shows that no value can break out of its line. The last test feeds both exports very long and
 * malformed lyrics.
 */
#include "features/setlist/song_text_export.h"

#include "export_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace {

using namespace exporttest;

// The directives end with one blank line. Headings of either style come out as comment directives,
// and the chords stay inside the words.
TEST(ChordProExport, WritesDirectivesThenLyricsWithSectionComments)
{
    EXPECT_EQ(str(songToChordPro(hallelujahRoad())),
              "{title: Hallelujah Road}\n{artist: The Fakes}\n{key: G}\n{tempo: 96}\n{duration: 3:05}\n\n"
              "{comment: Verse 1}\n[G]Walking down the [C]road\n\n{comment: Chorus}\nHalle[D]lujah\n");
}

TEST(ChordProExport, DirectivesOnlyWhenSet)
{
    // The title line is written even when blank, while a blank artist is left out. A tempo of 0
    // counts as set, but a duration of 0 does not. CR LF becomes a plain line feed, whereas a lone
    // CR stays in the text. "[x2]" is neither a heading nor a chord and passes through.
    const struct {
        Song song;
        const char* text;
    } cases[] = {
        {Song{.title = QStringLiteral(" X ")}, "{title: X}\n\n\n"},
        {Song{.title = QStringLiteral("  ")}, "{title: }\n\n\n"},
        {Song{.title = QStringLiteral("X"), .artist = QStringLiteral("  "), .bpm = 0, .durationSec = 0},
         "{title: X}\n{tempo: 0}\n\n\n"},
        {Song{.title = QStringLiteral("X"), .lyrics = QStringLiteral("Verse 2:\r\n[Am]a\rb\r\n"), .durationSec = 225},
         "{title: X}\n{duration: 3:45}\n\n{comment: Verse 2}\n[Am]a\rb\n\n"},
        {Song{.title = QStringLiteral("X"), .lyrics = QStringLiteral("[prechorus]\n[Pre-Chorus 2]\n[x2]")},
         "{title: X}\n\n{comment: Pre-Chorus}\n{comment: Pre-Chorus 2}\n[x2]\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(songToChordPro(c.song)), c.text);
}

// How a ChordPro reader takes a directive line: the name up to ":", the value up to the first
// "}" (which must end the line), trimmed, with each \uXXXX escape turned into its character.
std::optional<std::pair<QString, QString>> readDirective(const QString& line)
{
    if (!line.startsWith(u'{'))
        return std::nullopt;
    // The first "}" has to be the last character, so an unescaped brace inside a value makes the
    // whole line unreadable and the test fails.
    const qsizetype close = line.indexOf(u'}');
    const qsizetype colon = line.indexOf(u':');
    if (close != line.size() - 1 || colon < 0 || colon > close)
        return std::nullopt;
    QString value = line.mid(colon + 1, close - colon - 1).trimmed();
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        bool hex = false;
        // Near the end of the value mid() returns fewer than four characters, or none. A short
        // piece could still parse as hex, so the length check below is needed as well.
        const ushort code = value.mid(i + 2, 4).toUShort(&hex, 16);
        if (value.mid(i, 2) == QStringLiteral("\\u") && i + 6 <= value.size() && hex) {
            text += QChar(code);
            // Five here and one from the loop step over the six characters of the escape.
            i += 5;
        } else {
            text += value[i];
        }
    }
    return std::pair{line.mid(1, colon - 1), text};
}

TEST(ChordProExport, AwkwardValuesStayOneDirectiveLineEachAndReadBackTheSame)
{
    const struct {
        const char* what;
        QString value;
    } cases[] = {
        {"line feed", QStringLiteral("Part one\nPart two")},
        {"CR LF and a lone CR", QStringLiteral("a\r\nb\rc")},
        {"closing brace", QStringLiteral("Curly} {title: Trap}")},
        {"braces around", QStringLiteral("{x}")},
        {"backslash before u", QStringLiteral("C:\\users\\u0041")},
        {"backslash at the end", QStringLiteral("ends in \\")},
        {"Unicode line and paragraph separators", QStringLiteral("a\u2028b\u2029c\u0085d\u000be")},
        {"tab, colon and hash stay", QStringLiteral("# 1:\tkeep")},
        {"accents", QStringLiteral("Ça ira — ünïcödé 𝄞")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Song song{.title = c.value, .artist = c.value, .songKey = c.value};
        const QStringList lines = songToChordPro(song).split(u'\n');
        // Three directives, the blank line and the lyrics part make at least four lines; the check
        // guards the indexing below.
        ASSERT_GE(lines.size(), 4);
        const QString fields[] = {QStringLiteral("title"), QStringLiteral("artist"), QStringLiteral("key")};
        for (int i = 0; i < 3; ++i) {
            const auto read = readDirective(lines[i]);
            ASSERT_TRUE(read) << str(lines[i]);
            EXPECT_EQ(str(read->first), str(fields[i]));
            // The export trims values, so the comparison is with the trimmed original.
            EXPECT_EQ(str(read->second), str(c.value.trimmed()));
        }
        EXPECT_EQ(str(lines[3]), "") << "the directives end where they did";
    }
    EXPECT_EQ(str(songToChordPro(Song{.title = QStringLiteral("A\nB}\\C")}).section(u'\n', 0, 0)),
              "{title: A\\u000AB\\u007D\\u005CC}");
}

// "Walking down the " is 17 characters long, so C stands at column 17, and D stands at column 5
// after "Halle". The text ends without a line feed.
TEST(ChordSheetExport, FridaySongReadsExactly)
{
    EXPECT_EQ(str(songToChordSheetText(hallelujahRoad())),
              "Hallelujah Road — The Fakes\nKey G · 96 BPM\n\n[Verse 1]\nG                C\nWalking down the road\n\n"
              "[Chorus]\n     D\nHallelujah");
}

TEST(ChordSheetExport, LiftsChordsToTheirColumns)
{
    // A chord's column is the length of the words before it, with chord tokens taken out. In
    // "[Cmaj7]I [G]know" G belongs at column 2, but Cmaj7 fills columns 0 to 4, so G moves to
    // column 6, leaving one space between them. A token that is no chord keeps its brackets and
    // its width: "Oh [x2] yeah " puts Am at column 13.
    const struct {
        const char* line;
        const char* sheet; // what the lyric line becomes
    } cases[] = {
        {"[G]Hello [C]world", "G     C\nHello world"},
        {"[Cmaj7]I [G]know", "Cmaj7 G\nI know"},           // a chord that reaches on pushes the next one
        {"[G][C]\nz", "G C\n\nz"},                           // chords over nothing keep their empty lyric line
        {"Oh [x2] yeah [Am]now", "             Am\nOh [x2] yeah now"}, // a non-chord stays in the text
        {"[x2] [N.C.]", "[x2] [N.C.]"},                     // no chord: no chord line
        {"a[]b[ ]c", "abc"},                                  // empty tokens are dropped
        {"[ Am ]la", "Am\nla"},                               // a chord is its trimmed content
        {"Ünïcödé [D]x", "        D\nÜnïcödé x"},
        {"𝄞 [D]x", "   D\n𝄞 x"},                             // columns count UTF-16 units
        {"[Am", "[Am"},                                       // unmatched brackets stay as they are
        {"no chords here", "no chords here"},
        {"[Chorus]", "[Chorus]"},
        {"Chorus:", "Chorus:"},
    };
    for (const auto& c : cases) {
        const Song song{.title = QStringLiteral("T"), .lyrics = QString::fromUtf8(c.line)};
        // A song with just a title has a one-line header, so the sheet begins with "T" and a blank
        // line.
        EXPECT_EQ(str(songToChordSheetText(song)), "T\n\n" + std::string(c.sheet)) << c.line;
    }
}

TEST(ChordSheetExport, HeaderFallbacksLineEndsAndTrailingSpace)
{
    // The spaces after "a" survive, while the line ends that close the lyrics are dropped. A blank
    // title becomes "Untitled" here, unlike in the ChordPro export, and a tempo of 0 is shown.
    const Song untitled{.artist = QStringLiteral(" Me "), .lyrics = QStringLiteral("a  \r\n\r\n[G]b\r\n\r\n"),
                        .bpm = 0, .songKey = QStringLiteral("Bb")};
    EXPECT_EQ(str(songToChordSheetText(untitled)), "Untitled — Me\nKey Bb · 0 BPM\n\na  \n\nG\nb");
    const Song crlf{.title = QStringLiteral("T"), .lyrics = QStringLiteral("[G]a\r\n[C]b")};
    const Song lf{.title = QStringLiteral("T"), .lyrics = QStringLiteral("[G]a\n[C]b")};
    EXPECT_EQ(songToChordSheetText(crlf), songToChordSheetText(lf));
    EXPECT_EQ(str(songToChordSheetText(Song{})), "Untitled");
}

TEST(SongTextExports, NeverFailOnAnyShapeOfLyrics)
{
    // 1 << 20 is 1,048,576 letters before the chord, so its chord line needs as many spaces in
    // front of G.
    const QString longLine = QString(1 << 20, u'a') + QStringLiteral("[G]b");
    // Brackets without partners, mixed line ends and a null string: both exports still have to
    // return some text.
    for (const QString& lyrics : {longLine, QStringLiteral("]]][[[\r\r\n["), QStringLiteral("[G"), QString()}) {
        const Song song{.title = QStringLiteral("T"), .lyrics = lyrics};
        EXPECT_FALSE(songToChordPro(song).isEmpty());
        EXPECT_FALSE(songToChordSheetText(song).isEmpty());
    }
    const QString sheet = songToChordSheetText(Song{.lyrics = longLine});
    EXPECT_TRUE(sheet.contains(QString(1 << 20, u' ') + u'G'));
}

} // namespace
