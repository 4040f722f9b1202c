/*
 * Types and clicks in the profile form, then compares the profile controller, the stored text and
 * the widgets. Fields and chips update the controller as they are used, with no separate save
 * step. The form works on the same controller the tests read, so a profile changed before opening
 * is what the form starts from.
 */
#include "settings_fixture.h"

#include "features/settings/profile_section.h"
#include "kit/ui/chip.h"
#include "kit/ui/text_field.h"
#include "support/await.h"

#include <QLineEdit>
#include <QTest>

namespace {

class ProfileSectionTest : public SettingsTest
{
protected:
    void open() { push(new ProfileSection(world->profile), QStringLiteral("profile")); }
    QString stored() const { return world->prefs.getString(QStringLiteral("user_profile")).value_or(QString()); }
    // The editable part is named after the field with a suffix: profile.name becomes
    // profile.name.field.
    QLineEdit* edit(const QString& name) const { return part<QLineEdit>(name + QStringLiteral(".field")); }
};

} // namespace

TEST_F(ProfileSectionTest, ANameIsStoredTrimmedWhileTheFieldKeepsWhatWasTyped)
{
    open();
    QLineEdit* name = edit(QStringLiteral("profile.name"));
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral(" Ana "));
    settle();
    EXPECT_EQ(world->profile.profile().name, QStringLiteral("Ana"));
    // The trimmed name must not be written back into the field, or the space typed after "Ana"
    // would vanish before a second word could follow.
    EXPECT_EQ(name->text(), QStringLiteral(" Ana "));
    EXPECT_TRUE(stored().contains(QStringLiteral("\"name\":\"Ana\"")));
    // The field is the same one the user typed into: a change elsewhere does not refill it.
    click(QStringLiteral("profile.style.Rock"));
    // Compares pointers, so a form that rebuilt the field with the same text would fail too.
    EXPECT_EQ(edit(QStringLiteral("profile.name")), name);
    EXPECT_EQ(name->text(), QStringLiteral(" Ana "));
}

TEST_F(ProfileSectionTest, WordsTypedLowerCaseStartUpperCase)
{
    open();
    QLineEdit* bands = edit(QStringLiteral("profile.bands"));
    bands->setFocus();
    QTest::keyClicks(bands, QStringLiteral("the cure"));
    settle();
    // Both words get a capital, not just the start of the text.
    EXPECT_EQ(world->profile.profile().favouriteBands, QStringLiteral("The Cure"));
}

TEST_F(ProfileSectionTest, StylesAreStoredInTheOrderChosenAndTurnOffAgain)
{
    open();
    click(QStringLiteral("profile.style.Rock"));
    click(QStringLiteral("profile.style.Pop"));
    // Alphabetical order would put Pop first, so this tells click order from sorting. The extra
    // brackets keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(world->profile.profile().musicStyles, (QStringList{QStringLiteral("Rock"), QStringLiteral("Pop")}));
    EXPECT_TRUE(part<Chip>(QStringLiteral("profile.style.Rock"))->isSelected());
    click(QStringLiteral("profile.style.Rock"));
    EXPECT_EQ(world->profile.profile().musicStyles, QStringList{QStringLiteral("Pop")});
    EXPECT_FALSE(part<Chip>(QStringLiteral("profile.style.Rock"))->isSelected());
}

TEST_F(ProfileSectionTest, AnUnknownInstrumentSelectsNoChipUntilOneIsChosen)
{
    // No chip stands for "theremin", so none of the five may be selected; showing a default
    // instead would misstate the profile.
    await(world->profile.update(world->profile.profile().copyWith({.defaultInstrument = QStringLiteral("theremin")})));
    open();
    for (const char* name : {"guitar", "piano", "ukulele", "mandolin", "banjo"})
        EXPECT_FALSE(part<Chip>(QStringLiteral("profile.instrument.") + QLatin1String(name))->isSelected()) << name;
    click(QStringLiteral("profile.instrument.banjo"));
    EXPECT_EQ(world->profile.profile().defaultInstrument, QStringLiteral("banjo"));
    EXPECT_TRUE(part<Chip>(QStringLiteral("profile.instrument.banjo"))->isSelected());
    click(QStringLiteral("profile.sex.female"));
    EXPECT_EQ(world->profile.profile().sex, Sex::female);
    EXPECT_TRUE(part<Chip>(QStringLiteral("profile.sex.female"))->isSelected());
    // Choosing one value has to clear the chip that stood for the previous one.
    EXPECT_FALSE(part<Chip>(QStringLiteral("profile.sex.unspecified"))->isSelected());
}
