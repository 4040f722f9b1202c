/*
 * Tests how the profile controller reads and writes one JSON text under a single preference key.
 * Each controller gets in-memory preferences, and a second controller on the same ones shows what
 * was really stored, not what the first still had in memory. Text with no usable value yields the
 * defaults, while a profile with some odd values keeps the fields that can be read.
 */
#include "core/preferences.h"
#include "features/profile/profile_controller.h"
#include "support/await.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A stored text that does not read as a profile object leaves the default in memory and the
// stored text untouched, so a later fix of the reader could still recover it.
TEST(ProfileControllerTest, UnreadableStoredProfileGivesDefaultsAndWritesNothing)
{
    // The last row is a valid object, but neither member has the right type, so nothing in it
    // replaces a default.
    const struct {
        const char* label;
        std::optional<QString> stored;
    } cases[] = {
        {"missing", std::nullopt},
        {"not json", QStringLiteral("{name: Ana")},
        {"an array", QStringLiteral("[\"Ana\"]")},
        {"a number", QStringLiteral("42")},
        {"wrong member type", QStringLiteral("{\"name\": 3, \"musicStyles\": {}}")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        InMemoryPreferences prefs;
        if (c.stored)
            await(prefs.setString(QStringLiteral("user_profile"), *c.stored));
        // The spy is attached after the text is stored, so that write is not counted and anything
        // above 0 comes from the controller.
        QSignalSpy writes(&prefs, &Preferences::changed);
        ProfileController controller(prefs);
        EXPECT_EQ(controller.profile(), UserProfile::defaults());
        EXPECT_EQ(writes.count(), 0);
        EXPECT_EQ(prefs.getString(QStringLiteral("user_profile")), c.stored);
    }
}

TEST(ProfileControllerTest, UpdateNotifiesBeforeWritingAndANewControllerReadsItBack)
{
    InMemoryPreferences prefs;
    ProfileController controller(prefs);
    const UserProfile changed = controller.profile().copyWith({
        .name = QStringLiteral("Ana 🎸"),
        .sex = Sex::female,
        .defaultInstrument = QStringLiteral("ukulele"),
        .musicStyles = QStringList{QStringLiteral("Rock"), QStringLiteral("Pop")},
        .favouriteBands = QStringLiteral("  as typed "),
    });

    std::optional<QString> storedWhenNotified;
    QObject::connect(&controller, &ProfileController::changed, [&] {
        EXPECT_EQ(controller.profile(), changed);
        storedWhenNotified = prefs.getString(QStringLiteral("user_profile")).value_or(QStringLiteral("<none>"));
    });
    await(controller.update(changed));

    EXPECT_EQ(storedWhenNotified, QStringLiteral("<none>"));
    ProfileController reread(prefs);
    EXPECT_EQ(reread.profile(), changed);
}

TEST(ProfileControllerTest, KnownFieldsOfAPartlyOddProfileSurvive)
{
    InMemoryPreferences prefs;
    // "robot" is no known sex and becomes unspecified, while "theremin" is kept as it stands.
    await(prefs.setString(QStringLiteral("user_profile"),
        QStringLiteral("{\"name\":\"Ana\",\"sex\":\"robot\",\"defaultInstrument\":\"theremin\",\"extra\":1}")));
    ProfileController controller(prefs);
    EXPECT_EQ(controller.profile().name, QStringLiteral("Ana"));
    EXPECT_EQ(controller.profile().sex, Sex::unspecified);
    EXPECT_EQ(controller.profile().defaultInstrument, QStringLiteral("theremin"));
}

} // namespace
