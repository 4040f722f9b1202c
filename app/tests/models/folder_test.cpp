/*
 * Sends folder and appearance records from JSON text through the models and back to text, and
 * compares the result as a whole, so key order, defaults and number forms all count. Most checks
 * are tables: each row names an input and either the text it must be written back as or, for a bad
 * input, the failure expected. Folder rows also pin the key that the read error carries, while
 * appearance rows pin only the error's type. The remaining tests cover values made in code: a new
 * folder's id and time, the icon and colour lookups, and copying. The folder defaults test swaps
 * the process-wide clock and must put it back before its local clock dies.
 */
#include "models/folder.h"

#include "models/appearance.h"

#include "core/clock.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <ostream>
#include <string>

namespace {

// One row of the round trip. A set failKey decides the outcome alone, and written is then not
// looked at; it comes last with a default so that rows that read well can leave it out.
struct FolderCase {
    const char* name;
    const char* input;
    // nullptr with failKey unset: written exactly as the input.
    const char* written;
    // The key expected from RecordReadError::key(). For a nested value it is a dotted path, such
    // as "appearance.colorValue".
    const char* failKey = nullptr;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// FolderCase. Without it a failing row would not be shown by its name.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class FolderTable : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderTable, ReadsAndWritesBackTheStoredForm)
{
    const FolderCase& c = GetParam();
    const Json input = Json::parse(c.input);
    if (c.failKey) {
        try {
            const Folder f = Folder::fromJson(input);
            // Reaching this line means that nothing was thrown. FAIL() records the failure and
            // returns from the test body, and the message shows what the bad input was read as.
            FAIL() << "read succeeded: " << jsonwrite::dump(f.toJson());
        } catch (const RecordReadError& e) {
            EXPECT_EQ(e.key().toStdString(), c.failKey) << e.what();
        }
        return;
    }
    // With no written text the input is parsed and dumped again for the expected side, so spacing
    // in the literal cannot matter, only what the model changes.
    EXPECT_EQ(jsonwrite::dump(Folder::fromJson(input).toJson()), c.written ? c.written : jsonwrite::dump(input));
}

// Only id and createdAt are required: a missing or null name becomes "", and a null appearance
// becomes three null keys. Reals are cut, not rounded, so order 3.7 is written as 3. Types are not
// converted otherwise: "1" is no order and 1 is no pinned. Times gain milliseconds, a bare date
// becomes midnight, and a trailing Z or microseconds are kept.
INSTANTIATE_TEST_SUITE_P(
    Albums, FolderTable,
    ::testing::Values(
        FolderCase{"minimal", R"({"id":"f1","createdAt":"2026-03-01T10:00:00.000"})",
                   R"({"id":"f1","name":"","createdAt":"2026-03-01T10:00:00.000",)"
                   R"("appearance":{"iconKey":null,"colorValue":null,"imageFileName":null},"pinned":false,"order":0})"},
        FolderCase{"everySet",
                   R"({"id":"f1","name":"Früh 🌅","createdAt":"2026-03-01T10:00:00.123456",)"
                   R"("appearance":{"iconKey":"album","colorValue":4281558681,"imageFileName":"c.jpg"},"pinned":true,"order":4})",
                   nullptr},
        FolderCase{"keysRewrittenInOrderUnknownDropped",
                   R"({"order":2,"x":1,"appearance":null,"name":null,"createdAt":"2026-03-01","id":"f1"})",
                   R"({"id":"f1","name":"","createdAt":"2026-03-01T00:00:00.000",)"
                   R"("appearance":{"iconKey":null,"colorValue":null,"imageFileName":null},"pinned":false,"order":2})"},
        FolderCase{"orderRealTruncated", R"({"id":"f1","createdAt":"2026-03-01T10:00:00Z","order":3.7})",
                   R"({"id":"f1","name":"","createdAt":"2026-03-01T10:00:00.000Z",)"
                   R"("appearance":{"iconKey":null,"colorValue":null,"imageFileName":null},"pinned":false,"order":3})"},
        FolderCase{"colourAsReal", R"({"id":"f1","createdAt":"2026-03-01T10:00:00.000","appearance":{"colorValue":4278190335.9}})",
                   R"({"id":"f1","name":"","createdAt":"2026-03-01T10:00:00.000",)"
                   R"("appearance":{"iconKey":null,"colorValue":4278190335,"imageFileName":null},"pinned":false,"order":0})"},
        FolderCase{"orderText", R"({"id":"f1","createdAt":"2026-03-01T10:00:00.000","order":"1"})", nullptr, "order"},
        FolderCase{"noId", R"({"createdAt":"2026-03-01T10:00:00.000","name":"A"})", nullptr, "id"},
        FolderCase{"noCreatedAt", R"({"id":"f1","name":"A"})", nullptr, "createdAt"},
        FolderCase{"createdAtUnparsable", R"({"id":"f1","createdAt":"later"})", nullptr, "createdAt"},
        FolderCase{"nameNumber", R"({"id":"f1","createdAt":"2026-03-01T10:00:00.000","name":5})", nullptr, "name"},
        FolderCase{"pinnedNumber", R"({"id":"f1","createdAt":"2026-03-01T10:00:00.000","pinned":1})", nullptr, "pinned"},
        FolderCase{"colourText", R"({"id":"f1","createdAt":"2026-03-01T10:00:00.000","appearance":{"colorValue":"red"}})",
                   nullptr, "appearance.colorValue"},
        FolderCase{"appearanceArray", R"({"id":"f1","createdAt":"2026-03-01T10:00:00.000","appearance":[]})", nullptr,
                   "appearance"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST(FolderDefaults, NewAlbumGetsIdTimeOfNowAndEmptyLook)
{
    ManualClock clock(*LocalDateTime::parse(QStringLiteral("2026-04-01T12:00:00")));
    // Both folders must be built while this clock is installed, because createdAt is not given and
    // is filled in from the current time at construction.
    Clock::setInstance(&clock);
    const Folder a{.name = QStringLiteral("Demos"), .order = 2};
    const Folder b{.name = QStringLiteral("Demos")};
    // Takes the clock out before it goes out of scope, or the global pointer would dangle for
    // later tests. The folders already hold their time, so the text checked below is still 12:00.
    Clock::setInstance(nullptr);

    // 36 is the length of a UUID written with hyphens and without braces. Only the length and the
    // difference between two ids are checked, as the value changes from run to run.
    EXPECT_EQ(a.id.size(), 36);
    EXPECT_NE(a.id, b.id);
    Json written = a.toJson();
    // Replaces the generated id with a fixed one so that the whole text can be compared. The key
    // exists already, so it keeps its place at the front.
    written["id"] = "f1";
    EXPECT_EQ(jsonwrite::dump(written),
              R"({"id":"f1","name":"Demos","createdAt":"2026-04-01T12:00:00.000",)"
              R"("appearance":{"iconKey":null,"colorValue":null,"imageFileName":null},"pinned":false,"order":2})");
}

// Unlike a folder row it names no failing key, so a row with a null written passes on a
// RecordReadError for whichever key.
struct AppearanceReadCase {
    const char* name;
    const char* input;
    const char* written; // nullptr: fails
};

void PrintTo(const AppearanceReadCase& c, std::ostream* os) { *os << c.name; }

class AppearanceRead : public ::testing::TestWithParam<AppearanceReadCase> {};

TEST_P(AppearanceRead, ReadsAndWritesBackAllThreeKeys)
{
    const AppearanceReadCase& c = GetParam();
    const Json input = Json::parse(c.input);
    if (!c.written) {
        EXPECT_THROW(Appearance::fromJson(input), RecordReadError);
        return;
    }
    EXPECT_EQ(jsonwrite::dump(Appearance::fromJson(input).toJson()), c.written);
}

// JSON null and an empty object both read as nothing set, but another type, such as a bare string,
// fails. The negative colour is written back with its sign: reading does not bring it into the
// unsigned range, which is left to color().
INSTANTIATE_TEST_SUITE_P(
    Looks, AppearanceRead,
    ::testing::Values(
        AppearanceReadCase{"null", "null", R"({"iconKey":null,"colorValue":null,"imageFileName":null})"},
        AppearanceReadCase{"emptyObject", "{}", R"({"iconKey":null,"colorValue":null,"imageFileName":null})"},
        AppearanceReadCase{"everySet", R"({"imageFileName":"a.jpg","colorValue":-16777216,"iconKey":"heart","x":1})",
                           R"({"iconKey":"heart","colorValue":-16777216,"imageFileName":"a.jpg"})"},
        AppearanceReadCase{"colourReal", R"({"colorValue":4278190335.9})",
                           R"({"iconKey":null,"colorValue":4278190335,"imageFileName":null})"},
        AppearanceReadCase{"iconNumber", R"({"iconKey":3})", nullptr},
        AppearanceReadCase{"imageNumber", R"({"imageFileName":3})", nullptr},
        AppearanceReadCase{"notObject", R"("heart")", nullptr}),
    [](const ::testing::TestParamInfo<AppearanceReadCase>& info) { return std::string(info.param.name); });

TEST(AppearanceIcon, FourteenKeysInPickerOrderEachWithItsGlyph)
{
    // Pairs of stored key and glyph name. They differ for music, heart, fire and tag, so a record
    // must hold the key, not the glyph. The row order matters too, since the collected keys are
    // compared with iconKeys() as a list.
    const std::pair<const char*, const char*> table[] = {
        {"folder", "folder"},   {"lyrics", "lyrics"},       {"mic", "mic"},     {"music", "music_note"},
        {"piano", "piano"},     {"headphones", "headphones"}, {"album", "album"}, {"star", "star"},
        {"heart", "favorite"},  {"bolt", "bolt"},           {"fire", "local_fire_department"},
        {"nightlife", "nightlife"}, {"mood", "mood"},       {"tag", "sell"},
    };
    QStringList keys;
    for (const auto& [key, glyph] : table) {
        keys.append(QString::fromLatin1(key));
        EXPECT_EQ(Appearance{.iconKey = QString::fromLatin1(key)}.icon(), QString::fromLatin1(glyph)) << key;
    }
    EXPECT_EQ(Appearance::iconKeys(), keys);

    // An unset key and an unknown one both give no icon instead of a default glyph, and the match
    // is case-sensitive: "heart" is known, "Heart" is not.
    EXPECT_EQ(Appearance{}.icon(), std::nullopt);
    EXPECT_EQ(Appearance{.iconKey = QStringLiteral("Heart")}.icon(), std::nullopt);
    EXPECT_EQ(Appearance{.iconKey = QStringLiteral("guitar")}.icon(), std::nullopt);
}

TEST(AppearanceColor, ArgbOfTheLow32Bits)
{
    EXPECT_EQ(Appearance{}.color(), std::nullopt);
    EXPECT_EQ(Appearance{.colorValue = 0xFF336699}.color(), 0xFF336699u);
    // A colour stored signed (alpha in the sign bit) or wider than 32 bits.
    EXPECT_EQ(Appearance{.colorValue = -16777216}.color(), 0xFF000000u);
    // Bit 32 is dropped: 0x1FF336699 keeps its low half, 0xFF336699. In the same way -16777216 is
    // 0xFFFFFFFFFF000000 in 64 bits and leaves 0xFF000000.
    EXPECT_EQ(Appearance{.colorValue = 0x1FF336699}.color(), 0xFF336699u);
}

// The arguments for one copyWith call. An empty optional means "keep the old value", so it cannot
// also mean "remove"; that is why dropping the image needs its own flag.
struct CopyCase {
    const char* name;
    std::optional<QString> iconKey;
    std::optional<qint64> colorValue;
    std::optional<QString> imageFileName;
    bool clearImage;
    const char* written;
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class AppearanceCopyWith : public ::testing::TestWithParam<CopyCase> {};

TEST_P(AppearanceCopyWith, KeepsWhatIsNotGivenAndClearImageWins)
{
    const CopyCase& c = GetParam();
    // All three fields are set, so a field that copyWith lost or cleared by mistake would show up
    // as null in the written text.
    const Appearance start{.iconKey = QStringLiteral("mic"), .colorValue = 4281558681,
                           .imageFileName = QStringLiteral("a.jpg")};
    const Appearance copy = start.copyWith(c.iconKey, c.colorValue, c.imageFileName, c.clearImage);
    EXPECT_EQ(jsonwrite::dump(copy.toJson()), c.written);
    // The original is untouched.
    EXPECT_EQ(jsonwrite::dump(start.toJson()), R"({"iconKey":"mic","colorValue":4281558681,"imageFileName":"a.jpg"})");
}

// The flag beats a file name given in the same call: "b.jpg" with clearImage true still ends as
// null. It touches only the image, so the row that picks "star" changes the icon, drops the photo
// and keeps the colour.
INSTANTIATE_TEST_SUITE_P(
    Looks, AppearanceCopyWith,
    ::testing::Values(
        CopyCase{"nothing", {}, {}, {}, false, R"({"iconKey":"mic","colorValue":4281558681,"imageFileName":"a.jpg"})"},
        CopyCase{"onlyClearImage", {}, {}, {}, true, R"({"iconKey":"mic","colorValue":4281558681,"imageFileName":null})"},
        CopyCase{"newPhotoWithClearImage", {}, {}, QStringLiteral("b.jpg"), true,
                 R"({"iconKey":"mic","colorValue":4281558681,"imageFileName":null})"},
        CopyCase{"iconReplacesPhoto", QStringLiteral("star"), {}, {}, true,
                 R"({"iconKey":"star","colorValue":4281558681,"imageFileName":null})"},
        CopyCase{"newColour", {}, 4294901760, {}, false,
                 R"({"iconKey":"mic","colorValue":4294901760,"imageFileName":"a.jpg"})"},
        CopyCase{"newPhoto", {}, {}, QStringLiteral("b.jpg"), false,
                 R"({"iconKey":"mic","colorValue":4281558681,"imageFileName":"b.jpg"})"}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

} // namespace
