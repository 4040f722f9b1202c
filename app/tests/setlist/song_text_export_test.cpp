#include "features/setlist/song_text_export.h"

#include "export_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace exporttest;

TEST(ChordProExport, WritesDirectivesThenLyricsWithSectionComments)
{
    EXPECT_EQ(str(songToChordPro(hallelujahRoad())),
              "{title: Hallelujah Road}\n{artist: The Fakes}\n{key: G}\n{tempo: 96}\n{duration: 3:05}\n\n"
              "{comment: Verse 1}\n[G]Walking down the [C]road\n\n{comment: Chorus}\nHalle[D]lujah\n");
}

TEST(ChordProExport, DirectivesOnlyWhenSet)
{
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

TEST(ChordSheetExport, FridaySongReadsExactly)
{
    EXPECT_EQ(str(songToChordSheetText(hallelujahRoad())),
              "Hallelujah Road — The Fakes\nKey G · 96 BPM\n\n[Verse 1]\nG                C\nWalking down the road\n\n"
              "[Chorus]\n     D\nHallelujah");
}

TEST(ChordSheetExport, LiftsChordsToTheirColumns)
{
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
        EXPECT_EQ(str(songToChordSheetText(song)), "T\n\n" + std::string(c.sheet)) << c.line;
    }
}

TEST(ChordSheetExport, HeaderFallbacksLineEndsAndTrailingSpace)
{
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
    const QString longLine = QString(1 << 20, u'a') + QStringLiteral("[G]b");
    for (const QString& lyrics : {longLine, QStringLiteral("]]][[[\r\r\n["), QStringLiteral("[G"), QString()}) {
        const Song song{.title = QStringLiteral("T"), .lyrics = lyrics};
        EXPECT_FALSE(songToChordPro(song).isEmpty());
        EXPECT_FALSE(songToChordSheetText(song).isEmpty());
    }
    const QString sheet = songToChordSheetText(Song{.lyrics = longLine});
    EXPECT_TRUE(sheet.contains(QString(1 << 20, u' ') + u'G'));
}

} // namespace
