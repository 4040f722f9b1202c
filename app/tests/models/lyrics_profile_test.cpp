/*
 * Checks the JSON reading, writing and small helpers of saved lyrics, lyrics search hits and the
 * user profile. Saved lyrics and profiles share one table form from recordrows: reread turns an
 * input into either the text written back or "fails: " and the offending key, so good and bad
 * inputs sit side by side and are compared as plain strings. Search hits are only read, so their
 * test compares fields and catches the read error itself. The other tests cover what the tables
 * cannot show: copies that leave the original alone, white space counting as empty, and the
 * matching of keys and names.
 */
#include "models/favourite_lyrics.h"
#include "models/lyrics_hit.h"
#include "models/user_profile.h"

#include "record_rows.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace recordrows;


// ---- Saved lyrics ----

class FavouriteLyricsJson : public ::testing::TestWithParam<Row> {};

// A failed read does not throw out of the test: it comes back as text like "fails: savedAt" and is
// compared like any other result.
TEST_P(FavouriteLyricsJson, ReadsAndWritesBack)
{
    EXPECT_EQ(reread<FavouriteLyrics>(GetParam().input), GetParam().expected);
}

// The text fields fall back to "" when missing, while chordPro and albumCoverUrl stay null, so
// "none" and "empty" remain distinct for those two. id and savedAt have no fallback. Keys are
// written in a fixed order whatever the input's order, and a time without a fraction gains ".000".
INSTANTIATE_TEST_SUITE_P(
    Table, FavouriteLyricsJson,
    ::testing::Values(
        Row{"minimal", R"({"id":"f1","savedAt":"2026-03-01T10:00:00"})",
            R"({"id":"f1","artist":"","title":"","lyrics":"","chordPro":null,"albumCoverUrl":null,"savedAt":"2026-03-01T10:00:00.000"})"},
        Row{"full_in_other_order",
            R"({"savedAt":"2026-03-01T10:00:00.000","albumCoverUrl":"https://img/x.jpg","chordPro":"[Am]Ünder","lyrics":"Ünder","title":"Night Run","artist":"The Stags","id":"f1"})",
            R"({"id":"f1","artist":"The Stags","title":"Night Run","lyrics":"Ünder","chordPro":"[Am]Ünder","albumCoverUrl":"https://img/x.jpg","savedAt":"2026-03-01T10:00:00.000"})"},
        Row{"saved_missing", R"({"id":"f1"})", "fails: savedAt"},
        Row{"saved_unparsable", R"({"id":"f1","savedAt":"yesterday"})", "fails: savedAt"},
        Row{"chords_number", R"({"id":"f1","chordPro":1,"savedAt":"2026-03-01T10:00:00"})", "fails: chordPro"},
        Row{"id_missing", R"({"savedAt":"2026-03-01T10:00:00"})", "fails: id"}),
    rowName);

TEST(FavouriteLyrics, HasChordsNeedsMoreThanWhiteSpace)
{
    // Each input carries id and savedAt only because the read fails without them; the chords are
    // what differs.
    const auto read = [](const char* json) { return FavouriteLyrics::fromJson(Json::parse(json)); };
    EXPECT_FALSE(read(R"({"id":"f","savedAt":"2026-03-01"})").hasChords());
    // The string is present but holds only white space, so testing for null alone would not be
    // enough.
    EXPECT_FALSE(read(R"({"id":"f","chordPro":" \n\t","savedAt":"2026-03-01"})").hasChords());
    EXPECT_TRUE(read(R"({"id":"f","chordPro":"[C]","savedAt":"2026-03-01"})").hasChords());
}

TEST(FavouriteLyrics, CopyWithReplacesOnlyTheChords)
{
    const FavouriteLyrics saved{.artist = QStringLiteral("The Stags"),
                                .title = QStringLiteral("Night Run"),
                                .lyrics = QStringLiteral("Go"),
                                .albumCoverUrl = QStringLiteral("https://img/x.jpg")};
    const FavouriteLyrics edited = saved.copyWith(QStringLiteral("[G]Go"));

    // Starting from a copy of saved gives both sides the same id and savedAt, which the
    // initialiser above leaves to their defaults. The comparison then shows that copyWith carried
    // the other fields over.
    FavouriteLyrics expected = saved;
    expected.chordPro = QStringLiteral("[G]Go");
    EXPECT_EQ(edited, expected);
    EXPECT_EQ(saved.chordPro, std::nullopt);
}

TEST(FavouriteLyrics, KeyTrimsAndLowerCasesWithoutEscaping)
{
    EXPECT_EQ(favouriteKey(QStringLiteral(" The Stags "), QStringLiteral("Night Run")),
              favouriteKey(QStringLiteral("the stags"), QStringLiteral("night run ")));
    // Pins the exact form: each part is trimmed and lower-cased, then joined with "|". Spaces
    // inside a part stay.
    EXPECT_EQ(favouriteKey(QStringLiteral(" The Stags "), QStringLiteral("Night Run")), QStringLiteral("the stags|night run"));
    // Titles must match in full; a shared beginning does not make the same key.
    EXPECT_NE(favouriteKey(QStringLiteral("The Stags"), QStringLiteral("Night Run")),
              favouriteKey(QStringLiteral("The Stags"), QStringLiteral("Night Run 2")));
    // An artist holding the separator can meet another artist's key.
    EXPECT_EQ(favouriteKey(QStringLiteral("A|B"), QStringLiteral("c")), favouriteKey(QStringLiteral("a"), QStringLiteral("b|C")));
}

// ---- Lyrics search hits ----

TEST(LyricsHit, FromLrcLib)
{
    // One search result to read. An empty expected marks an input that must be refused, and
    // failingKey is used only then.
    struct Case {
        const char* name;
        const char* input;
        std::optional<LyricsHit> expected; // nullopt: the read fails
        const char* failingKey = "";
    };
    // A missing or null artist or title gets a placeholder such as "Unknown artist", but a blank
    // one is trimmed to an empty string and stays so. The album has no placeholder: null means
    // none, and "  " becomes a present but empty string, which is why that row expects QString()
    // and not nullopt. A wrong type fails under its own key.
    const Case cases[] = {
        {"null_artist_vs_padded_title", R"({"artistName":null,"trackName":"  x "})",
         LyricsHit{.artistName = QStringLiteral("Unknown artist"), .trackName = QStringLiteral("x")}},
        {"blank_artist_stays_empty", R"({"artistName":"   "})",
         LyricsHit{.artistName = QString(), .trackName = QStringLiteral("Unknown title")}},
        {"all_trimmed_other_keys_ignored",
         R"({"id":7,"duration":201.5,"artistName":" A ","trackName":"T\n","albumName":" Al ","plainLyrics":"\n la \n"})",
         LyricsHit{.artistName = QStringLiteral("A"),
                   .trackName = QStringLiteral("T"),
                   .albumName = QStringLiteral("Al"),
                   .plainLyrics = QStringLiteral("la")}},
        {"blank_album_is_not_null", R"({"albumName":"  ","trackName":null})",
         LyricsHit{.artistName = QStringLiteral("Unknown artist"),
                   .trackName = QStringLiteral("Unknown title"),
                   .albumName = QString()}},
        {"lyrics_number", R"({"plainLyrics":5})", std::nullopt, "plainLyrics"},
        {"artist_number", R"({"artistName":5})", std::nullopt, "artistName"},
        {"title_false", R"({"trackName":false})", std::nullopt, "trackName"},
        {"album_array", R"({"albumName":[]})", std::nullopt, "albumName"},
    };
    for (const Case& c : cases) {
        // Adds the row's name to failures inside the loop, since all rows run in one test and
        // would otherwise look alike.
        SCOPED_TRACE(c.name);
        try {
            const LyricsHit hit = LyricsHit::fromLrcLib(Json::parse(c.input));
            // Must come before the comparisons, which dereference expected. When it fails it
            // returns from the whole test, so the rows after it are not run.
            ASSERT_TRUE(c.expected.has_value()) << "read although it should fail";
            EXPECT_EQ(hit.artistName, c.expected->artistName);
            EXPECT_EQ(hit.trackName, c.expected->trackName);
            EXPECT_EQ(hit.albumName, c.expected->albumName);
            EXPECT_EQ(hit.plainLyrics, c.expected->plainLyrics);
        } catch (const RecordReadError& e) {
            // Reached for the rows meant to fail. The throw has skipped the comparisons above, and
            // the loop goes on with the next row.
            EXPECT_FALSE(c.expected.has_value()) << e.what();
            EXPECT_EQ(e.key(), QString::fromUtf8(c.failingKey));
        }
    }
}

TEST(LyricsHit, HasLyricsNeedsMoreThanWhiteSpace)
{
    EXPECT_FALSE(LyricsHit::fromLrcLib(Json::parse(R"({"plainLyrics":" \n "})")).hasLyrics());
    // Built directly, so the text has not been through the trimming in fromLrcLib. This shows that
    // hasLyrics() itself disregards white space, which the line above cannot.
    EXPECT_FALSE(LyricsHit{.plainLyrics = QStringLiteral("\t\n")}.hasLyrics());
    EXPECT_TRUE(LyricsHit::fromLrcLib(Json::parse(R"({"plainLyrics":"la"})")).hasLyrics());
}

// ---- Profile ----

const std::string kDefaultProfile =
    R"({"name":"","sex":"unspecified","defaultInstrument":"guitar","musicStyles":[],"favouriteBands":""})";

class UserProfileJson : public ::testing::TestWithParam<Row> {};

// Runs on the same Row type as the saved lyrics table, but in a fixture of its own, which keeps
// the two sets of rows in separate suites.
TEST_P(UserProfileJson, ReadsAndWritesBack)
{
    EXPECT_EQ(reread<UserProfile>(GetParam().input), GetParam().expected);
}

// An unlisted name such as "Female" quietly reads as unspecified, while a sex of the wrong type
// fails. Numbers among the styles are turned into text, so 7 becomes "7" and 1.5 becomes "1.5",
// but a truth value fails with its zero-based place in the key: the second entry is
// musicStyles[1].
INSTANTIATE_TEST_SUITE_P(
    Table, UserProfileJson,
    ::testing::Values(
        Row{"empty", "{}", kDefaultProfile},
        Row{"nulls", R"({"name":null,"sex":null,"defaultInstrument":null,"musicStyles":null})", kDefaultProfile},
        Row{"female_only", R"({"sex":"female"})",
            R"({"name":"","sex":"female","defaultInstrument":"guitar","musicStyles":[],"favouriteBands":""})"},
        Row{"unlisted_sex", R"({"sex":"Female"})", kDefaultProfile},
        Row{"numbers_in_styles", R"({"musicStyles":["folk",7,-2,1.5]})",
            R"({"name":"","sex":"unspecified","defaultInstrument":"guitar","musicStyles":["folk","7","-2","1.5"],"favouriteBands":""})"},
        Row{"full_in_other_order",
            R"({"favouriteBands":"The Stags","musicStyles":["rock"],"defaultInstrument":"piano","sex":"other","name":"Ana"})",
            R"({"name":"Ana","sex":"other","defaultInstrument":"piano","musicStyles":["rock"],"favouriteBands":"The Stags"})"},
        Row{"sex_number", R"({"sex":1})", "fails: sex"},
        Row{"styles_text", R"({"musicStyles":"rock"})", "fails: musicStyles"},
        Row{"styles_truth_value", R"({"musicStyles":["rock",true]})", "fails: musicStyles[1]"},
        Row{"name_number", R"({"name":1})", "fails: name"}),
    rowName);

TEST(UserProfile, FemaleOnlyIsDefaultsWithSex)
{
    // Ties the two routes together: defaults filled in while reading must equal those of
    // defaults(), so a default changed in only one of them is noticed here.
    EXPECT_EQ(UserProfile::fromJson(Json::parse(R"({"sex":"female"})")),
              UserProfile::defaults().copyWith({.sex = Sex::female}));
}

TEST(UserProfile, CopyWithReplacesGivenFieldsOnly)
{
    const UserProfile base = UserProfile::defaults().copyWith({.name = QStringLiteral("Ana"), .sex = Sex::male});
    // Fields left out of the braces are kept. Name and sex come from the first copy, and "guitar"
    // below comes from defaults(), so values must survive two copies in a row.
    const UserProfile changed =
        base.copyWith({.musicStyles = QStringList{QStringLiteral("folk")}, .favouriteBands = QStringLiteral("X")});

    const UserProfile expected{.name = QStringLiteral("Ana"),
                               .sex = Sex::male,
                               .defaultInstrument = QStringLiteral("guitar"),
                               .musicStyles = {QStringLiteral("folk")},
                               .favouriteBands = QStringLiteral("X")};
    EXPECT_EQ(changed, expected);
    // An empty change set must give back an equal profile, and a profile built with no arguments
    // must equal defaults().
    EXPECT_EQ(base.copyWith({}), base);
    EXPECT_EQ(UserProfile::defaults(), UserProfile{});
}

TEST(Sex, FromNameIsExactAndFallsBackToUnspecified)
{
    // The list is written out by hand, so a new enumerator has to be added here to have its name
    // checked both ways.
    for (Sex s : {Sex::unspecified, Sex::female, Sex::male, Sex::other})
        EXPECT_EQ(sexFromName(sexName(s)), s);
    // Matching is exact: "MALE" is not taken for male, and text that matches no name gives
    // unspecified instead of an error.
    EXPECT_EQ(sexFromName(QStringLiteral("MALE")), Sex::unspecified);
    EXPECT_EQ(sexFromName(QString()), Sex::unspecified);
}

} // namespace
