/*
 * Checks both directions between a song's length in seconds and its "minutes:seconds" text.
 * Lengths that are absent, zero or negative have no text, and text that yields no positive number
 * of seconds gives no length. Both directions are taken up to the largest 64-bit value, where the
 * parser has to answer none instead of wrapping round.
 */
#include "features/setlist/song_length.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SongLength, FormatsMinutesAndTwoDigitSeconds)
{
    // The last case is the largest qint64: 153722867280912930 full minutes make
    // 9223372036854775800 seconds, and 7 are left over.
    const struct {
        std::optional<qint64> seconds;
        const char* text;
    } cases[] = {
        {185, "3:05"}, {3600, "60:00"}, {59, "0:59"}, {60, "1:00"}, {1, "0:01"},
        {0, ""},       {-5, ""},        {std::nullopt, ""},
        {9223372036854775807LL, "153722867280912930:07"},
    };
    // In a failure message -1 stands for an absent length.
    for (const auto& c : cases)
        EXPECT_EQ(formatSongLength(c.seconds).toStdString(), c.text) << (c.seconds ? *c.seconds : -1);
    EXPECT_EQ(fmtLen(225).toStdString(), "3:45");
}

TEST(SongLength, ParsesMinutesSecondsOrPlainSeconds)
{
    // Minutes times 60 plus seconds, so "3:75" is 180 + 75 = 255. The sign is judged on the total:
    // "-1:30" comes to -30 and gives none.
    const struct {
        const char* text;
        std::optional<qint64> seconds;
    } cases[] = {
        {"3:05", 185},
        {"3:5", 185},
        {"240", 240},
        {":45", 45},
        {"3:75", 255},  // seconds past 59 are taken as they are
        {"1:2:3", 62},  // parts after the second are ignored
        {" 4:00 ", 240},
        {"3:", 180},    // a missing seconds part counts 0
        {"3:xx", 180},  // so does one that is no number
        {"x:30", 30},
        {"0:00", std::nullopt},
        {"0", std::nullopt},
        {"-20", std::nullopt},
        {"-1:30", std::nullopt}, // -60 + 30
        {"abc", std::nullopt},
        {"2.5", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"9223372036854775807", 9223372036854775807LL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSongLength(QString::fromUtf8(c.text)), c.seconds) << '"' << c.text << '"';
}

TEST(SongLength, AnswersNoneForPartsAndTotalsBeyondSixtyFourBits)
{
    // "…930:08" is one second past the largest value, and "…931:00" already overflows in the
    // multiplication. A part too long for 64 bits makes the whole answer none, unlike a part such
    // as "xx", which counts as 0.
    for (const char* text : {"9223372036854775808", "99999999999999999999999", "153722867280912931:00",
                             "153722867280912930:08", "1:99999999999999999999", "99999999999999999999:1"})
        EXPECT_EQ(parseSongLength(QString::fromUtf8(text)), std::nullopt) << text;
    EXPECT_EQ(parseSongLength(QStringLiteral("153722867280912930:07")), 9223372036854775807LL);
}

} // namespace
