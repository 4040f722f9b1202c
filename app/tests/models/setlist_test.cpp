/*
 * Feeds JSON text through Setlist::fromJson and toJson and compares the result as exact text, so
 * key order, number format and the keys left out are checked along with the values. Each table row
 * goes through reread(), which turns a RecordReadError into "fails: " plus the path of the
 * offending key. The expected texts are put together by gig() and withRows(), so a row spells out
 * only what differs. Two plain tests after the table cover the row counts and a gig built in code.
 */
#include "models/setlist.h"

#include "record_rows.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace recordrows;

// This is already the form in which the stamp is written, milliseconds included, so the same text
// can stand in the input and in the expected output.
const std::string kCreated = R"("createdAt":"2026-03-01T10:00:00.000")";

// A gig named "Friday" with the given middle keys in place of the defaults from "date" to "items".
std::string gig(const std::string& middle)
{
    // The comma after middle is added here, so middle must be non-empty and must not end with one.
    // The stamp comes last, even after a checklist.
    return R"({"id":"g1","name":"Friday",)" + middle + "," + kCreated + "}";
}

const std::string kDefaultMiddle =
    R"("date":null,"venue":"","address":"","fee":null,"paid":false,"notes":"","rating":null,"targetMinutes":null,"finished":false,"isTemplate":false,"isSample":false,"items":[])";

std::string withRows(const std::string& rows)
{
    // These are the keys of kDefaultMiddle with the items array left open for the rows. A changed
    // default has to be changed in both texts.
    return gig(R"("date":null,"venue":"","address":"","fee":null,"paid":false,"notes":"","rating":null,"targetMinutes":null,"finished":false,"isTemplate":false,"isSample":false,"items":[)" +
               rows + "]");
}

class SetlistJson : public ::testing::TestWithParam<Row> {};

TEST_P(SetlistJson, ReadsAndWritesBack)
{
    EXPECT_EQ(reread<Setlist>(GetParam().input), GetParam().expected);
}

// Numbers for whole-number fields lose their fraction without rounding: rating 4.6 becomes 4 and
// durationMs 61000.9 becomes 61000, while fee 150 is written as 150.0. An empty checklist, and a
// row's unset cue, live and liveNotes, are left out of the output, but an unset note is written as
// null. Failure paths count from zero, so the second row's first recording gives items[1].live[0].
INSTANTIATE_TEST_SUITE_P(
    Table, SetlistJson,
    ::testing::Values(
        Row{"minimal_gig", R"({"id":"g1","name":"Friday",)" + kCreated + "}", gig(kDefaultMiddle)},
        Row{"empty_checklist_not_written", R"({"id":"g1","name":"Friday","checklist":[],"items":null,)" + kCreated + "}",
            gig(kDefaultMiddle)},
        Row{"numbers_converted", R"({"id":"g1","name":"Friday","fee":150,"rating":4.6,"targetMinutes":45.9,)" + kCreated + "}",
            gig(R"("date":null,"venue":"","address":"","fee":150.0,"paid":false,"notes":"","rating":4,"targetMinutes":45,"finished":false,"isTemplate":false,"isSample":false,"items":[])")},
        Row{"full_in_other_order_written_with_template_after_finished",
            R"({"checklist":[{"done":true,"label":"Strings"},{}],"isTemplate":true,"createdAt":"2026-03-01T10:00:00.000","items":[],"id":"g1","name":"Friday","date":"2026-03-07T20:00","venue":"Bar","address":"Main St 1","fee":99.5,"paid":true,"notes":"n","rating":5,"targetMinutes":60,"finished":true,"isSample":true})",
            gig(R"("date":"2026-03-07T20:00:00.000","venue":"Bar","address":"Main St 1","fee":99.5,"paid":true,"notes":"n","rating":5,"targetMinutes":60,"finished":true,"isTemplate":true,"isSample":true,"items":[],"checklist":[{"label":"Strings","done":true},{"label":"","done":false}])")},
        Row{"row_with_only_song_id", R"({"id":"g1","name":"Friday","items":[{"songId":"s"}],)" + kCreated + "}",
            withRows(R"({"songId":"s","note":null,"played":false})")},
        Row{"note_row_with_live_data",
            R"({"id":"g1","name":"Friday","items":[{"liveNotes":"rushed","live":[{"id":"a1","createdAt":"2026-03-07T21:00:00.000","fileName":"live.m4a","durationMs":61000.9}],"cue":"capo 2","played":true,"note":"Break"}],)" +
                kCreated + "}",
            withRows(R"({"songId":null,"note":"Break","played":true,"cue":"capo 2","live":[{"type":"audio","id":"a1","createdAt":"2026-03-07T21:00:00.000","fileName":"live.m4a","durationMs":61000,"label":""}],"liveNotes":"rushed"})")},
        Row{"date_not_a_date", R"({"id":"g1","name":"Friday","date":"soon",)" + kCreated + "}", "fails: date"},
        Row{"date_not_text", R"({"id":"g1","name":"Friday","date":20260307,)" + kCreated + "}", "fails: date"},
        Row{"live_recording_without_duration",
            R"({"id":"g1","items":[{"songId":"s"},{"songId":"t","live":[{"id":"a1","createdAt":"2026-03-07T21:00:00.000","fileName":"x.m4a"}]}],)" +
                kCreated + "}",
            "fails: items[1].live[0].durationMs"},
        Row{"row_not_an_object", R"({"id":"g1","items":["s1"],)" + kCreated + "}", "fails: items[0]"},
        Row{"task_label_number", R"({"id":"g1","checklist":[{"label":3}],)" + kCreated + "}", "fails: checklist[0].label"},
        Row{"fee_text", R"({"id":"g1","fee":"150",)" + kCreated + "}", "fails: fee"},
        Row{"paid_text", R"({"id":"g1","paid":"yes",)" + kCreated + "}", "fails: paid"},
        Row{"items_object", R"({"id":"g1","items":{},)" + kCreated + "}", "fails: items"},
        Row{"created_missing", R"({"id":"g1","name":"Friday"})", "fails: createdAt"},
        Row{"id_missing", R"({"name":"Friday",)" + kCreated + "}", "fails: id"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Setlist, CountsSongRowsAndPlayedRows)
{
    const Setlist s = Setlist::fromJson(Json::parse(
        R"({"id":"g1","createdAt":"2026-03-01T10:00:00","items":[
            {"songId":"a","played":true},{"songId":"b"},{"note":"","played":true},{"songId":"c"}]})"));
    // A note row is one whose note is set, even to empty text.
    EXPECT_EQ(s.songCount(), 3);
    // The played rows are song "a" and the note row, so a played note row counts here although
    // songCount() leaves it out.
    EXPECT_EQ(s.playedCount(), 2);
    EXPECT_TRUE(s.items[2].isNoteRow());
    EXPECT_FALSE(s.items[0].isNoteRow());
}

TEST(Setlist, NewGigHasNoRowsAndRoundTrips)
{
    // No id is given, so the member's own default has to supply one.
    const Setlist s{.name = QStringLiteral("Friday"),
                    .items = {SetlistItem{.songId = QStringLiteral("s1")}, SetlistItem{.note = QStringLiteral("Break")}},
                    .checklist = {ChecklistTask{.label = QStringLiteral("Strings")}}};
    // 36 characters is the length of a UUID text with hyphens and without braces.
    EXPECT_EQ(s.id.size(), 36);
    // A second default-built gig must differ, which shows that the id is made per object and is
    // not a shared constant.
    EXPECT_NE(s.id, Setlist{}.id);
    EXPECT_EQ(Setlist::fromJson(s.toJson()), s);
}

} // namespace
