/*
 * Tells timed lyrics from plain ones and checks how they are cleaned. Each table row goes through
 * looksLikeLrc or sanitizeLyrics, and a failure prints its input. The two must agree: a text the
 * first calls untimed has to leave the second unchanged.
 */
#include "features/setlist/lrc_lyrics.h"

#include <gtest/gtest.h>

namespace {

// A timestamp has one or two minute digits, exactly two second digits and at most three more after
// a dot or colon. A tag line counts only for a known name, in either case: Tool passes, Capo does
// not.
TEST(LrcLyrics, TimestampsAnywhereAndLinesOfLrcTagsAloneMakeATextTimed)
{
    struct Case {
        const char* text;
        bool timed;
    };
    const Case cases[] = {
        {"[01:23.45]Hello", true},
        {"Hello [1:23] there", true},
        {"[01:23:456]x", true},
        {"[01:23]", true},
        {"[123:45]three-digit minutes", false},
        {"[01:2]x", false},
        {"[01:23.4567]x", false},
        {"[01:234]x", false},
        {"[ar:Someone]", true},
        {"verse\n  [AR: Some One ] \t\nmore", true},
        {"[#: comment]", true},
        {"[offset:+100]", true},
        {"[length: 3:20]", true},
        {"[Tool:x]\r", true},
        {"[Capo: 2]", false},
        {"[Key: G]\n[Solo: 8 bars]", false},
        {"[Verse 1]\n[Am]la [G]la", false},
        {"[ar:x] and words", false},
        {"[ar:a]b]", false},
        {"[ar Someone]", false},
        {"", false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(looksLikeLrc(QString::fromUtf8(k.text)), k.timed) << k.text;
}

TEST(LrcLyrics, SanitizingDropsTagLinesAndTimestampsAndTrims)
{
    struct Case {
        const char* text;
        const char* clean;
    };
    // In the third text a lone CR ends a line just as CRLF does, and the empty line in the middle
    // survives.
    const Case cases[] = {
        {"[ar:Someone]\r\n[00:12.34]Hello  \r\n[Capo: 2]\r\n[01:02]World", "Hello\n[Capo: 2]\nWorld"},
        {"[ti:Song]\n[al:Album]", ""},
        {"  [01:23.45]  Intro\r[00:01][00:02]Twice\t\n\n[Am]la", "Intro\nTwice\n\n[Am]la"},
        {"[01:00]One [01:05]more", "One more"},
        // Not timed: returned exactly as given, CR and surrounding white space included.
        {"  [Am]Hello\r\nWorld  ", "  [Am]Hello\r\nWorld  "},
        {"[Capo: 2]\r\n[Verse]\r\n", "[Capo: 2]\r\n[Verse]\r\n"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(sanitizeLyrics(QString::fromUtf8(k.text)).toStdString(), k.clean) << k.text;
}

TEST(LrcLyrics, ALoneSurrogateDoesNotHideTheMarks)
{
    // Half a surrogate pair is invalid UTF-16, yet the timestamp before it and the tag line after
    // it must still be found.
    const QString text = QStringLiteral("[00:01]a") + QChar(0xD800) + QStringLiteral("\n[ar:x]");
    EXPECT_TRUE(looksLikeLrc(text));
    EXPECT_EQ(sanitizeLyrics(text), QStringLiteral("a") + QChar(0xD800));
}

} // namespace
