/*
 * Checks the reminder switches and the time picker against a real NotificationService that runs
 * over a fake platform. A test sets the platform's answer or the stored preferences, opens the
 * section, clicks, and waits until the result reaches the preferences. It then compares the stored
 * values with what the rows and the snack bar show. The answer may come after the click has
 * returned, so stored values are awaited before they are compared.
 */
#include "settings_fixture.h"

#include "features/settings/reminders_section.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/navigator.h"
#include "kit/ui/switch_row.h"
#include "platform/fakes/fake_notification_platform.h"
#include "services/notification_service.h"
#include "support/await.h"

#include <QSpinBox>
#include <QTest>

namespace {

class RemindersTest : public SettingsTest
{
protected:
    RemindersTest()
        : platform(std::make_shared<FakeNotificationPlatform>())
        , service(std::make_unique<NotificationService>(world->prefs, platform))
    {
        // The section is given no service in its constructor, so it has to find this one through
        // the process-wide instance.
        NotificationService::setInstance(service.get());
    }
    // The instance is cleared before the member that owns the service is destroyed, so no dangling
    // pointer stays behind. The base destructor pops the pages later, with no instance set.
    ~RemindersTest() override { NotificationService::setInstance(nullptr); }

    RemindersSection* open()
    {
        auto* section = new RemindersSection(world->prefs, world->setlistController);
        push(section, QStringLiteral("reminders"));
        return section;
    }
    // The optional keeps "never stored" apart from a stored false, a difference several tests rest
    // on.
    std::optional<bool> flag(const char* key) const { return world->prefs.getBool(QLatin1String(key)); }
    std::optional<qint64> number(const char* key) const { return world->prefs.getInt(QLatin1String(key)); }
    SwitchRow* row(const QString& name) const { return part<SwitchRow>(name); }

    // Declared before service because the service is built on it; members are initialised in this
    // order and destroyed in reverse.
    std::shared_ptr<FakeNotificationPlatform> platform;
    std::unique_ptr<NotificationService> service;
};

const QString kBlocked = QStringLiteral(
    "Notifications are blocked for Melvarra — allow them in your system settings, then flip this back on.");
const QString kNoService =
    QStringLiteral("No notification service is running on this desktop, so reminders can't be shown.");

} // namespace

TEST_F(RemindersTest, AFirstVisitShowsGigsOnPracticeOffAndSixPm)
{
    open();
    EXPECT_TRUE(row(QStringLiteral("reminders.gigs"))->isChecked());
    EXPECT_FALSE(row(QStringLiteral("reminders.practice"))->isChecked());
    EXPECT_EQ(row(QStringLiteral("reminders.practice"))->subtitle(), QStringLiteral("A gentle nudge to keep the streak alive"));
    // The row exists while practice is off and is only hidden, so part() finds it.
    EXPECT_FALSE(part(QStringLiteral("reminders.time"))->isVisible());
    click(QStringLiteral("reminders.practice"));
    settleUntil([&] { return flag("notify.practice") == true; });
    EXPECT_TRUE(row(QStringLiteral("reminders.practice"))->subtitle().startsWith(QStringLiteral("Every day at ")));
    EXPECT_EQ(row(QStringLiteral("reminders.practice"))->subtitle(), QStringLiteral("Every day at ") + reminderTimeText(18, 0));
    // Switching on stores the default time too, though nobody picked one.
    EXPECT_EQ(number("notify.practiceHour"), 18);
    EXPECT_EQ(number("notify.practiceMinute"), 0);
}

TEST_F(RemindersTest, StoredTimesOutsideTheDayReadAsSixPm)
{
    // Each case breaks one limit: 24 is one past the last hour, 60 one past the last minute, -1
    // below zero. The pair is replaced as a whole, so 7:60 reads as 18:00 and not as 7:00, and the
    // valid 30 beside -1 is dropped.
    const struct {
        qint64 hour, minute;
    } cases[] = {{24, 0}, {7, 60}, {-1, 30}};
    for (const auto& c : cases) {
        await(world->prefs.setBool(QStringLiteral("notify.practice"), true));
        await(world->prefs.setInt(QStringLiteral("notify.practiceHour"), c.hour));
        await(world->prefs.setInt(QStringLiteral("notify.practiceMinute"), c.minute));
        // A new section for each case, since the stored values are read while it is built; it
        // needs no window for its subtitle to be right.
        RemindersSection section(world->prefs, world->setlistController);
        EXPECT_EQ(section.findChild<SwitchRow*>(QStringLiteral("reminders.practice"))->subtitle(),
            QStringLiteral("Every day at ") + reminderTimeText(18, 0))
            << c.hour << ":" << c.minute;
    }
}

TEST_F(RemindersTest, PracticeOnWhileBlockedTellsTheUserAndStoresOff)
{
    platform->failInitialize(QStringLiteral("blocked"));
    open();
    click(QStringLiteral("reminders.practice"));
    // Waits for a value of either kind, so a wrongly stored true fails at the next line instead of
    // running into the time limit.
    settleUntil([&] { return flag("notify.practice").has_value(); });
    EXPECT_EQ(flag("notify.practice"), false);
    EXPECT_EQ(number("notify.practiceHour"), 18);
    EXPECT_EQ(number("notify.practiceMinute"), 0);
    EXPECT_EQ(snackText(), kBlocked);
    EXPECT_FALSE(row(QStringLiteral("reminders.practice"))->isChecked());
}

TEST_F(RemindersTest, WithoutANotificationServiceTheSnackSaysSoAndBothSwitchesShowOff)
{
    platform->failInitializeWithoutService();
    open();
    ASSERT_TRUE(row(QStringLiteral("reminders.gigs"))->isChecked()) << "not known before the first use";
    click(QStringLiteral("reminders.practice"));
    settleUntil([&] { return flag("notify.practice").has_value(); });
    EXPECT_EQ(flag("notify.practice"), false);
    EXPECT_EQ(snackText(), kNoService);
    EXPECT_FALSE(row(QStringLiteral("reminders.practice"))->isChecked());
    EXPECT_FALSE(row(QStringLiteral("reminders.gigs"))->isChecked());
    // The gig switch shows off because nothing can be delivered, but that display is not written
    // back as a choice.
    EXPECT_FALSE(flag("notify.gigs").has_value()) << "the gig choice the user made stays stored as it was";

    // A later visit knows it from the start.
    RemindersSection again(world->prefs, world->setlistController);
    // This section stands outside the window, so it is searched directly; row() would find the
    // switches of the first one.
    EXPECT_FALSE(again.findChild<SwitchRow*>(QStringLiteral("reminders.gigs"))->isChecked());
    EXPECT_FALSE(again.findChild<SwitchRow*>(QStringLiteral("reminders.practice"))->isChecked());
}

TEST_F(RemindersTest, APickedTimeIsStoredAndScheduled)
{
    // Practice has to be on before the page opens: the time row is hidden otherwise, and click()
    // refuses hidden widgets.
    await(world->prefs.setBool(QStringLiteral("notify.practice"), true));
    open();
    click(QStringLiteral("reminders.time"));
    auto* hour = part<QSpinBox>(QStringLiteral("timePicker.hour"));
    auto* minute = part<QSpinBox>(QStringLiteral("timePicker.minute"));
    // part() has already recorded a missing box; this stops the test before a null pointer is
    // used.
    ASSERT_TRUE(hour && minute);
    EXPECT_EQ(hour->value(), 18);
    hour->setValue(7);
    minute->setValue(30);
    click(QStringLiteral("timePicker.ok"));
    // 30 differs from the default minute 0, so the wait can't end on a default written earlier.
    settleUntil([&] { return number("notify.practiceMinute") == 30; });
    EXPECT_EQ(number("notify.practiceHour"), 7);
    EXPECT_EQ(row(QStringLiteral("reminders.practice"))->subtitle(), QStringLiteral("Every day at ") + reminderTimeText(7, 30));
    EXPECT_FALSE(platform->scheduled().empty()) << "the daily reminder is scheduled";
}

TEST_F(RemindersTest, GigsOffIsStoredAndACancelledPickChangesNothing)
{
    await(world->prefs.setBool(QStringLiteral("notify.practice"), true));
    open();
    click(QStringLiteral("reminders.gigs"));
    settleUntil([&] { return flag("notify.gigs").has_value(); });
    EXPECT_EQ(flag("notify.gigs"), false);
    click(QStringLiteral("reminders.time"));
    click(QStringLiteral("timePicker.cancel"));
    // Practice was set straight in the preferences, not by a click, which would have stored 18 as
    // the hour. An hour found here could therefore only come from the cancelled picker.
    EXPECT_FALSE(number("notify.practiceHour").has_value());
}

// Leaving Settings while the permission answer is pending still stores the switch-back-off.
TEST_F(RemindersTest, ABlockedAnswerAfterThePageClosedStillStoresOff)
{
    platform->failInitialize(QStringLiteral("blocked"));
    // The refusal is prepared but held back, so the click leaves the request open until
    // releaseInitialize().
    platform->holdInitialize();
    open();
    click(QStringLiteral("reminders.practice"));
    EXPECT_FALSE(flag("notify.practice").has_value()) << "the answer is still pending";
    navigator->pop();
    // Lets the popped page really be deleted before the answer arrives.
    settle();
    platform->releaseInitialize();
    settleUntil([&] { return flag("notify.practice").has_value(); });
    EXPECT_EQ(flag("notify.practice"), false);
    // The snack bar host belongs to the window and outlives the page, so a late message would
    // still be visible here.
    EXPECT_TRUE(snackText().isEmpty()) << "no snack bar for a page that has gone";
}
