/*
 * Checks how a Song is read from and written to JSON, then the parts of Song that do not involve a
 * file. The table compares exact text after a read and a write, or the key named by a failed read,
 * with minimalSong() supplying the output of a song that has few keys set. The tests after it
 * cover isEmpty(), the id and stamps a new song gets, and the category names. The stamps test
 * swaps the global clock for its own and has to put it back.
 */
#include "core/clock.h"
#include "models/song.h"

#include "record_rows.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace recordrows;

// Keys every written song has, between "sourceNoteId" and the stamps, when nothing else is set.
const std::string kStamps = R"("createdAt":"2026-03-01T10:00:00.000","updatedAt":"2026-03-01T10:00:00.000")";

// Unlike a plain value, middle has to bring its own trailing comma, because kStamps follows it
// directly. The empty default therefore still gives valid JSON.
std::string minimalSong(const std::string& category, const std::string& middle = {})
{
    return R"({"id":"s1","title":"","artist":"","category":")" + category +
           R"(","lyrics":"","bpm":null,"songKey":null,"scrollSpeed":null,"transpose":0,"durationSec":null,"sourceNoteId":null,)" +
           middle + kStamps + "}";
}

class SongJson : public ::testing::TestWithParam<Row> {};

TEST_P(SongJson, ReadsAndWritesBack)
{
    EXPECT_EQ(reread<Song>(GetParam().input), GetParam().expected);
}

// Category is the lenient key: missing, null, a number or an unlisted name all give mySongs, while
// a number as title fails the read. lastPerformedAt sits in between, since text that is no date is
// dropped but a number fails. The required createdAt rejects a date that does not exist, such as
// 30 February. Fractions are cut toward zero, so transpose -2.9 becomes -2 and bpm 120.7 becomes
// 120.
INSTANTIATE_TEST_SUITE_P(
    Table, SongJson,
    ::testing::Values(
        Row{"minimal_cover", R"({"id":"s1","category":"covers",)" + kStamps + "}", minimalSong("covers")},
        Row{"nulls_read_as_absent",
            R"({"id":"s1","title":null,"category":null,"bpm":null,"transpose":null,"lastPerformedAt":null,)" + kStamps +
                "}",
            minimalSong("mySongs")},
        Row{"category_unlisted", R"({"id":"s1","category":"ballads",)" + kStamps + "}", minimalSong("mySongs")},
        Row{"category_not_text", R"({"id":"s1","category":7,)" + kStamps + "}", minimalSong("mySongs")},
        Row{"category_missing", R"({"id":"s1",)" + kStamps + "}", minimalSong("mySongs")},
        Row{"numbers_converted",
            R"({"id":"s1","category":"covers","bpm":120.7,"scrollSpeed":2,"transpose":-2.9,"durationSec":215.5,)" +
                kStamps + "}",
            R"({"id":"s1","title":"","artist":"","category":"covers","lyrics":"","bpm":120,"songKey":null,"scrollSpeed":2.0,"transpose":-2,"durationSec":215,"sourceNoteId":null,)" +
                kStamps + "}"},
        Row{"last_performed_unparsable_dropped",
            R"({"id":"s1","category":"covers","lastPerformedAt":"last friday",)" + kStamps + "}",
            minimalSong("covers")},
        Row{"last_performed_written_before_stamps",
            R"({"id":"s1","category":"covers","lastPerformedAt":"2026-02-28 21:30",)" + kStamps + "}",
            minimalSong("covers", R"("lastPerformedAt":"2026-02-28T21:30:00.000",)")},
        Row{"full_in_other_order_written_in_table_order",
            R"({"updatedAt":"2026-03-02T08:00:00Z","sourceNoteId":"n1","lyrics":"[Am]Hey","durationSec":180,"songKey":"Am","id":"s2","title":"Night Run","artist":"The Stags","category":"mySongs","bpm":96,"scrollSpeed":1.25,"transpose":3,"lastPerformedAt":"2026-03-01T22:15:00.123456","createdAt":"2026-01-05T09:00:00.000"})",
            R"({"id":"s2","title":"Night Run","artist":"The Stags","category":"mySongs","lyrics":"[Am]Hey","bpm":96,"songKey":"Am","scrollSpeed":1.25,"transpose":3,"durationSec":180,"sourceNoteId":"n1","lastPerformedAt":"2026-03-01T22:15:00.123456","createdAt":"2026-01-05T09:00:00.000","updatedAt":"2026-03-02T08:00:00.000Z"})"},
        Row{"last_performed_not_text", R"({"id":"s1","lastPerformedAt":20260301,)" + kStamps + "}",
            "fails: lastPerformedAt"},
        Row{"title_number", R"({"id":"s1","title":5,)" + kStamps + "}", "fails: title"},
        Row{"bpm_text", R"({"id":"s1","bpm":"120",)" + kStamps + "}", "fails: bpm"},
        Row{"song_key_number", R"({"id":"s1","songKey":5,)" + kStamps + "}", "fails: songKey"},
        Row{"id_missing", "{" + kStamps + "}", "fails: id"},
        Row{"updated_missing", R"({"id":"s1","createdAt":"2026-03-01T10:00:00.000"})", "fails: updatedAt"},
        Row{"created_unparsable",
            R"({"id":"s1","createdAt":"2026-02-30T10:00:00","updatedAt":"2026-03-01T10:00:00.000"})",
            "fails: createdAt"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Song, IsEmptyLooksOnlyAtTrimmedTitleArtistAndLyrics)
{
    struct Case {
        const char *title, *artist, *lyrics;
        bool empty;
    };
    // Only whitespace counts as empty. A lone chord such as "[C]" is already content.
    const Case cases[] = {
        {"  ", "\t", "", true},
        {"", "", " \n ", true},
        {"x", "", "", false},
        {"", " a ", "", false},
        {"", "", "[C]", false},
    };
    for (const Case& c : cases) {
        // Tempo and key are set in every case, so the rows that expect true also show that these
        // two fields do not make a song non-empty.
        const Song s{.title = QString::fromUtf8(c.title),
                     .artist = QString::fromUtf8(c.artist),
                     .lyrics = QString::fromUtf8(c.lyrics),
                     .bpm = 120,
                     .songKey = QStringLiteral("G")};
        EXPECT_EQ(s.isEmpty(), c.empty) << '"' << c.title << "\" \"" << c.artist << "\" \"" << c.lyrics << '"';
    }
}

TEST(Song, NewSongGetsFreshIdAndClockStamps)
{
    // The manual clock does not advance by itself, so the stamps can be compared for equality with
    // now() later on.
    ManualClock clock(*LocalDateTime::parse(QStringLiteral("2026-03-01T10:00:00")));
    // The global clock now points at a local object, so it must be reset before this test returns.
    Clock::setInstance(&clock);
    const Song a{.category = SongCategory::covers, .title = QStringLiteral("x")};
    const Song b{.category = SongCategory::covers, .title = QStringLiteral("x")};
    // Both songs already have their stamps, so the reset can come before the checks. The checks
    // below ask the local clock directly.
    Clock::setInstance(nullptr);

    EXPECT_EQ(a.id.size(), 36);
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.createdAt, clock.now());
    EXPECT_EQ(a.updatedAt, clock.now());
    EXPECT_EQ(Song::fromJson(a.toJson()), a);
}

TEST(SongCategory, NamesRoundTripAndUnknownIsMySongs)
{
    for (SongCategory c : {SongCategory::mySongs, SongCategory::covers})
        EXPECT_EQ(songCategoryFromName(songCategoryName(c)), c);
    // The lookup is case-sensitive: "covers" is a known name, "Covers" is not and falls back.
    EXPECT_EQ(songCategoryFromName(QStringLiteral("Covers")), SongCategory::mySongs);
    EXPECT_EQ(songCategoryFromName(QString()), SongCategory::mySongs);
}

} // namespace
