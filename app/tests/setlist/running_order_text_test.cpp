/*
 * Checks the plain-text running order and the shortened form of it that goes into a QR code.
 * setlistToText resolves the rows through a library lookup and writes heading, rows and summary;
 * qrPayload then cuts that text to at most 1800 UTF-8 bytes. Most expectations are exact strings,
 * so a change of spacing or punctuation shows up here.
 */
#include "features/setlist/running_order_text.h"

#include "export_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace exporttest;

TEST(RunningOrderText, FridayReadsExactly)
{
    // Numbers are padded to two characters even in a short list, a cue gets its own indented line
    // under its song, and the break takes no number. The summary can count more songs than are
    // numbered.
    EXPECT_EQ(str(setlistToText(friday(), fridayLibrary().lookup())),
              "Friday — Mar 14, 2026\n"
              "\n"
              " 1. Hallelujah Road — The Fakes (A (+2), 3:05)\n"
              "      [Capo 2]\n"
              "    — Break 15 min\n"
              " 2. Blue (Am (from chords))\n"
              "\n"
              "3 songs · ~18 min · target 45 min");
}

TEST(RunningOrderText, EmptySetlistIsHeadingTwoEmptyLinesAndSummary)
{
    // A blank name falls back to "Setlist". The empty lines before and after the rows stay even
    // when there are no rows between them, hence three line breaks in a row.
    EXPECT_EQ(str(setlistToText(Setlist{}, Library().lookup())), "Setlist\n\n\n0 songs");
}

TEST(RunningOrderText, NumbersOnlyFoundSongsAndAlignsTheDots)
{
    Library library;
    Setlist s{.name = QStringLiteral(" Late show ")};
    for (int i = 1; i <= 11; ++i) {
        const QString id = QStringLiteral("s%1").arg(i);
        library.add(Song{.id = id, .title = i == 3 ? QStringLiteral("  ") : QStringLiteral(" Song %1 ").arg(i),
                         .artist = i == 2 ? QStringLiteral("  ") : QString()});
        s.items << songRow(id);
        if (i == 1)
            s.items << songRow(QStringLiteral("missing")) << noteRow(QStringLiteral("  ")) << songRow(QStringLiteral("s1"), QStringLiteral("  "));
    }
    const QStringList lines = setlistToText(s, library.lookup()).split(u'\n');
    // Heading and empty line, 13 row lines, then empty line and summary. Of the 14 rows only the
    // missing song gives no line: 12 found songs and one break remain.
    ASSERT_EQ(lines.size(), 2 + 13 + 2);
    EXPECT_EQ(str(lines.at(0)), "Late show");
    EXPECT_EQ(str(lines.at(2)), " 1. Song 1");
    EXPECT_EQ(str(lines.at(3)), "    — Break"); // a blank note row; the missing song left no line
    EXPECT_EQ(str(lines.at(4)), " 2. Song 1");  // a blank cue gives no cue line
    EXPECT_EQ(str(lines.at(6)), " 4. ");        // no "Untitled" in the text
    EXPECT_EQ(str(lines.at(13)), "11. Song 10");
    EXPECT_EQ(str(lines.at(14)), "12. Song 11");
    // The missing song takes no number but is still counted: 12 found and 1 missing make 13.
    EXPECT_EQ(str(lines.last()), "13 songs");
}

// A text of exactly n UTF-8 bytes, built from multi-byte characters and line breaks.
QString textOfBytes(qsizetype n)
{
    QString text;
    const QString line = QStringLiteral("é — · ok"); // 2 + 1 + 3 + 1 + 2 + 1 + 2 = 12 bytes
    // 13 is the 12-byte line plus its line break. For n = 1800 this gives 138 lines, or 1794
    // bytes, and the loop below adds six one-byte characters to land exactly on n.
    while (text.toUtf8().size() + 13 <= n)
        text += line + u'\n';
    while (text.toUtf8().size() < n)
        text += u'x';
    return text;
}

TEST(RunningOrderText, QrPayloadCountsUtf8BytesAndDropsWholeLinesFromTheEnd)
{
    const QString exact = textOfBytes(1800);
    ASSERT_EQ(exact.toUtf8().size(), 1800);
    EXPECT_LT(exact.size(), 1800); // characters are fewer than bytes
    EXPECT_EQ(qrPayload(exact), (QrPayload{exact, false}));

    const QString over = textOfBytes(1801);
    // One byte too many costs the whole last line. The 138 full lines without their final break
    // are 1793 bytes, and the 4-byte ending makes 1797; with the seven x's kept as well it would
    // be 1805.
    const QrPayload cut = qrPayload(over);
    EXPECT_TRUE(cut.shortened);
    EXPECT_LE(cut.text.toUtf8().size(), 1800);
    EXPECT_TRUE(cut.text.endsWith(QStringLiteral("\n…")));
    const QString kept = cut.text.chopped(2);
    EXPECT_TRUE(over.startsWith(kept + u'\n')) << "whole lines from the start";
    // One more line would not have fitted.
    const QString nextLine = over.mid(kept.size() + 1).section(u'\n', 0, 0);
    EXPECT_GT((kept + u'\n' + nextLine + QStringLiteral("\n…")).toUtf8().size(), 1800);

    // With no room for even the first line, nothing of it is kept, and the short second line is
    // not used in its place.
    const QString firstLineTooLong = QString(2000, u'a') + QStringLiteral("\nshort");
    EXPECT_EQ(qrPayload(firstLineTooLong), (QrPayload{QStringLiteral("\n…"), true}));
}

TEST(RunningOrderText, QrPayloadOfARealSetlistKeepsTheHeadingAndFirstSongs)
{
    Library library;
    Setlist s{.name = QStringLiteral("Marathon")};
    for (int i = 1; i <= 200; ++i) {
        // 200 seconds print as 3:20. At 25 bytes or more a row, 200 rows come to at least 5000
        // bytes, far over the limit.
        library.add(Song{.id = QString::number(i), .title = QStringLiteral("Song number %1").arg(i), .durationSec = 200});
        s.items << songRow(QString::number(i));
    }
    const QString text = setlistToText(s, library.lookup());
    const QrPayload payload = qrPayload(text);
    ASSERT_TRUE(payload.shortened);
    EXPECT_TRUE(payload.text.startsWith(QStringLiteral("Marathon\n\n 1. Song number 1 (3:20)\n")));
    EXPECT_FALSE(payload.text.contains(QStringLiteral("200 songs"))) << "the summary goes first";
}

} // namespace
