// Reminders against the fake notification platform, on the manual clock in Europe/Berlin.

#include "core/app_log.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "platform/fakes/fake_notification_platform.h"
#include "platform/linux_notification_platform.h"
#include "services/notification_service.h"

#include "support/await.h"
#include "support/temp_home.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

LocalDateTime local(int y, int mo, int d, int h = 0, int mi = 0)
{
    return LocalDateTime::fromFields({y, mo, d, h, mi, 0, 0}).value();
}

// The moment of a UTC wall-clock time, held as a local value like the scheduled times.
LocalDateTime utc(int y, int mo, int d, int h, int mi = 0)
{
    return LocalDateTime::fromFields({y, mo, d, h, mi, 0, 0}, true).value().toLocal();
}

// Passing no date makes an undated gig. The name is the same for all gigs because it reaches a
// text only when the venue is blank.
Setlist gig(const QString& id, std::optional<LocalDateTime> date, const QString& venue = QStringLiteral("Blue Note"))
{
    Setlist s{.name = QStringLiteral("Spring show"), .id = id, .date = date, .venue = venue};
    return s;
}

// Runs the real service against an in-memory platform and preferences. A test sets the clock,
// calls a sync and then looks at what the platform holds and which ids were stored. The service
// refers to prefs and shares the platform, so it is declared last.
class Reminders : public TempHomeTest
{
protected:
    void SetUp() override
    {
        // The log is global: it is reset first and then opened in this test's own directory, so
        // notifyLines sees no lines from another test.
        AppLog::resetForTest();
        AppLog::init(home.dataDir());
        Clock::setInstance(&clock);
    }
    void TearDown() override
    {
        // The global clock points at a member of this fixture and must be taken away before that
        // member is destroyed.
        Clock::setInstance(nullptr);
        AppLog::resetForTest();
    }

    void at(const LocalDateTime& t) { clock.setNow(t); }

    // An id with nothing scheduled gives no value, so the tables can expect "no reminder" in the
    // same way as a time.
    std::optional<LocalDateTime> when(int id) const
    {
        const auto n = platform->at(id);
        return n ? std::optional(n->when) : std::nullopt;
    }

    QStringList notifyLines()
    {
        QStringList lines;
        // Reads at most the last megabyte of the log and keeps what follows the tag, which is 9
        // characters long with its space. Lines from other parts of the program are passed over.
        for (const QString& line : await(AppLog::tail(1 << 20)).split(QLatin1Char('\n')))
            if (const qsizetype i = line.indexOf(QLatin1String("[notify] ")); i >= 0)
                lines.append(line.mid(i + 9));
        return lines;
    }

    // The ids a gig gets when its slot is free. If two gigs share a slot, the second is stored
    // under other ids, and these helpers no longer find it.
    static int early(const QString& id) { return NotificationService::gigId(id, 0); }
    static int day(const QString& id) { return NotificationService::gigId(id, 1); }

    ManualClock clock{local(2026, 6, 1, 12)};
    InMemoryPreferences prefs;
    std::shared_ptr<FakeNotificationPlatform> platform = std::make_shared<FakeNotificationPlatform>();
    NotificationService service{prefs, platform};
};

// The reminder of the day is due at 10:00. Once that has passed it moves to two hours from now,
// provided this is still before 21:00 on the same day: 18:59 gives 20:59, 19:30 would give 21:30
// and is dropped. At 22:30 the result is 00:30, an early hour on the wrong day, so the date has to
// be compared as well as the hour.
TEST_F(Reminders, GigTodayComesTwoHoursLaterOnlyWhileThatIsStillBefore21OnTheDay)
{
    struct Case {
        const char* what;
        int hour, minute;
        std::optional<LocalDateTime> expected;
    };
    const Case cases[] = {
        {"early morning: the usual 10:00", 8, 0, local(2026, 6, 10, 10)},
        {"afternoon: two hours on", 14, 0, local(2026, 6, 10, 16)},
        {"the last minute that fits", 18, 59, local(2026, 6, 10, 20, 59)},
        {"19:30 would be 21:30", 19, 30, std::nullopt},
        {"22:30 would be tomorrow 00:30", 22, 30, std::nullopt},
        {"23:59 would be tomorrow 01:59", 23, 59, std::nullopt},
    };
    // All cases use one id, so where no reminder is expected the one left by the previous case
    // must be gone too: after 18:59, the reminder at 20:59 may not survive the sync at 19:30.
    const QString id = QStringLiteral("g-today");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        at(local(2026, 6, 10, c.hour, c.minute));
        await(service.syncGigReminders({gig(id, local(2026, 6, 10, 20))}));
        EXPECT_EQ(when(day(id)), c.expected);
        // It would have been due on 8 June at 10:00.
        EXPECT_EQ(when(early(id)), std::nullopt) << "two days before is past";
        EXPECT_EQ(prefs.getStringList(QStringLiteral("notify.gig.scheduledIds")),
            (QStringList{QString::number(early(id)), QString::number(day(id))}))
            << "the ids are stored even when a time was past";
    }
}

// Counts back in dates, whatever the hour of the gig. Two days before 1 March is 27 February in
// 2027 but 28 February in 2028, where the 29th lies between.
TEST_F(Reminders, TheEarlyReminderIsTwoCalendarDaysBeforeAt10)
{
    struct Case {
        const char* what;
        LocalDateTime syncedAt;
        LocalDateTime gigDate;
        std::optional<LocalDateTime> earlyAt;
        LocalDateTime dayAt;
    };
    const Case cases[] = {
        {"synced 09:00, gig the day after tomorrow", local(2026, 6, 1, 9), local(2026, 6, 3, 19), local(2026, 6, 1, 10),
         local(2026, 6, 3, 10)},
        {"synced 11:00: the early one is past", local(2026, 6, 1, 11), local(2026, 6, 3, 19), std::nullopt,
         local(2026, 6, 3, 10)},
        {"1 March", local(2027, 1, 5, 9), local(2027, 3, 1, 20), local(2027, 2, 27, 10), local(2027, 3, 1, 10)},
        {"1 March of a leap year", local(2028, 1, 5, 9), local(2028, 3, 1, 20), local(2028, 2, 28, 10),
         local(2028, 3, 1, 10)},
        {"1 May", local(2026, 4, 1, 9), local(2026, 5, 1, 20), local(2026, 4, 29, 10), local(2026, 5, 1, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        at(c.syncedAt);
        // The description doubles as the gig's id, so each case looks up ids of its own and not
        // the reminders of another.
        const QString id = QString::fromLatin1(c.what);
        await(service.syncGigReminders({gig(id, c.gigDate)}));
        EXPECT_EQ(when(early(id)), c.earlyAt);
        EXPECT_EQ(when(day(id)), c.dayAt);
    }
}

// Going back 48 hours from 10:00 on 30 March would land on 09:00 on the 28th, because one hour is
// skipped in between. Both expected times are given in UTC, so a shift of an hour cannot hide in
// the conversion.
TEST_F(Reminders, TenOClockFollowsTheLocalClockAcrossTheChangeToSummerTime)
{
    // Summer time starts on 29 March 2026 at 02:00: 10:00 is 09:00 UTC before and 08:00 UTC after.
    at(local(2026, 3, 20, 12));
    const QString id = QStringLiteral("dst");
    await(service.syncGigReminders({gig(id, local(2026, 3, 30, 20))}));
    EXPECT_EQ(when(early(id)), utc(2026, 3, 28, 9));
    EXPECT_EQ(when(day(id)), utc(2026, 3, 30, 8));
}

TEST_F(Reminders, TextsPayloadsAndCategories)
{
    at(local(2026, 6, 1, 9));
    const QString id = QStringLiteral("g1");
    // A venue of nothing but spaces counts as missing, and the setlist's name takes its place in
    // the text.
    Setlist named = gig(QStringLiteral("g2"), local(2026, 6, 5, 20), QStringLiteral("   "));
    named.name = QStringLiteral("Garden party");
    // The spaces and the line break around the venue must be trimmed, or they would end up in the
    // middle of the sentence.
    await(service.syncGigReminders({gig(id, local(2026, 6, 5, 20), QStringLiteral("  Blue Note \n")), named}));

    const ScheduledNotification earlyOne = *platform->at(early(id));
    EXPECT_EQ(earlyOne.title, QStringLiteral("Gig in 2 days"));
    EXPECT_EQ(earlyOne.body, QStringLiteral("Blue Note — check the setlist and charge your gear."));
    EXPECT_EQ(earlyOne.payload, QStringLiteral("gig:g1"));
    // The two reminders belong to different categories and differ in the last field too: false
    // here, true for the day of the gig.
    EXPECT_EQ(earlyOne.category, (NotificationCategory{QStringLiteral("melvarra_reminders"), QStringLiteral("Reminders"),
                                     QStringLiteral("Gig and practice reminders"), false}));
    const ScheduledNotification dayOne = *platform->at(day(id));
    EXPECT_EQ(dayOne.title, QStringLiteral("Gig today"));
    EXPECT_EQ(dayOne.body, QStringLiteral("Blue Note — break a leg tonight!"));
    EXPECT_EQ(dayOne.payload, QStringLiteral("gig:g1"));
    // The payload is the same for both reminders of a gig; category, title and body tell them
    // apart.
    EXPECT_EQ(dayOne.category, (NotificationCategory{QStringLiteral("melvarra_gig_day"), QStringLiteral("Gig day"),
                                   QStringLiteral("The day-of-show reminder"), true}));
    EXPECT_EQ(platform->at(day(QStringLiteral("g2")))->body, QStringLiteral("Garden party — break a leg tonight!"));
    EXPECT_EQ(platform->settings().appName, QStringLiteral("Melvarra"));
}

TEST_F(Reminders, GigsThatAreOverOrUndatedLoseTheirRemindersAndSwitchingOffCancelsAll)
{
    at(local(2026, 6, 1, 9));
    Setlist finished = gig(QStringLiteral("finished"), local(2026, 6, 9));
    Setlist tmpl = gig(QStringLiteral("template"), local(2026, 6, 9));
    Setlist undated = gig(QStringLiteral("undated"), local(2026, 6, 9));
    await(service.syncGigReminders({finished, tmpl, undated, gig(QStringLiteral("live"), local(2026, 6, 9))}));
    // Four gigs with two reminders each, all still ahead on 1 June.
    EXPECT_EQ(platform->scheduled().size(), 8u);

    // The gigs keep their ids and dates, apart from the one whose date is removed, so the change
    // of state alone must cost each of them its reminders.
    finished.finished = true;
    tmpl.isTemplate = true;
    undated.date.reset();
    // Empties the record of cancellations, so the count below belongs to the second sync alone.
    platform->clearCancels();
    await(service.syncGigReminders({finished, tmpl, undated, gig(QStringLiteral("live"), local(2026, 6, 9))}));
    // The service cancels from the stored list, not from the gigs passed in, which is how
    // reminders of gigs that no longer qualify are found. The two for the live gig are cancelled
    // as well and then scheduled anew.
    EXPECT_EQ(platform->cancels().size(), 8) << "every stored id is cancelled first";
    EXPECT_EQ(platform->scheduled().size(), 2u);
    EXPECT_EQ(prefs.getStringList(QStringLiteral("notify.gig.scheduledIds")),
        (QStringList{QString::number(early(QStringLiteral("live"))), QString::number(day(QStringLiteral("live")))}));

    await(prefs.setBool(QStringLiteral("notify.gigs"), false));
    // Adds an entry that is not a number. It must be skipped without stopping the other
    // cancellations or turning into an id of its own.
    await(prefs.setStringList(QStringLiteral("notify.gig.scheduledIds"),
        prefs.getStringList(QStringLiteral("notify.gig.scheduledIds")).value() + QStringList{QStringLiteral("junk")}));
    platform->clearCancels();
    await(service.syncGigReminders({gig(QStringLiteral("live"), local(2026, 6, 9))}));
    EXPECT_EQ(platform->cancels(), (QList<int>{early(QStringLiteral("live")), day(QStringLiteral("live"))}));
    EXPECT_TRUE(platform->scheduled().empty());
    // The list must be stored as empty, not be missing: a preference without a value would not
    // compare equal here.
    EXPECT_EQ(prefs.getStringList(QStringLiteral("notify.gig.scheduledIds")), QStringList());
}

// Ids are derived from a hash, so two gigs can land on the same one. Without a way round this, the
// second gig would overwrite the reminders of the first.
TEST_F(Reminders, TwoGigsWithTheSameHashSlotGetFourDistinctIds)
{
    QHash<int, QString> bySlot;
    QString a, b;
    // Tries gig-0, gig-1 and so on until two ids fall into the same slot. The number of slots is
    // limited, so a repeat must come.
    for (int n = 0; a.isEmpty(); ++n) {
        const QString id = QStringLiteral("gig-%1").arg(n);
        const int slot = int(NotificationService::gigHash(id) % 390000);
        // Looked up before it is inserted, so the map still holds the earlier id: a becomes the
        // first gig of the pair and b the second.
        if (bySlot.contains(slot)) {
            a = bySlot.value(slot);
            b = id;
        }
        bySlot.insert(slot, id);
    }
    ASSERT_EQ(early(a), early(b));

    at(local(2026, 6, 1, 9));
    await(service.syncGigReminders({gig(a, local(2026, 6, 9)), gig(b, local(2026, 6, 12))}));
    // Stored in the order of the gigs, the early reminder before that of the day: entries 0 and 1
    // belong to a, 2 and 3 to b.
    const QStringList stored = prefs.getStringList(QStringLiteral("notify.gig.scheduledIds")).value();
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(QSet<QString>(stored.begin(), stored.end()).size(), 4);
    EXPECT_EQ(platform->scheduled().size(), 4u);
    EXPECT_EQ(stored[0].toInt(), early(a));
    // A slot spans two ids, one for each reminder, so the following slot begins 2 higher.
    EXPECT_EQ(stored[2].toInt(), early(a) + 2) << "the next free slot";
    EXPECT_EQ(platform->at(stored[3].toInt())->payload, QStringLiteral("gig:") + b);
    // Gig ids have to stay below the range of the practice reminders, or a sync of one kind could
    // cancel the other.
    for (const QString& s : stored)
        EXPECT_LT(s.toInt(), NotificationService::kPracticeIdBase);
}

TEST_F(Reminders, AGigWhoseScheduleFailsIsLoggedAndNotStoredWhileTheOthersGoOn)
{
    at(local(2026, 6, 1, 9));
    // Just the reminder of the day is refused, yet neither id of this gig may appear in the stored
    // list. The gig after it must still be handled.
    platform->failScheduleOf(day(QStringLiteral("bad")));
    await(service.syncGigReminders({gig(QStringLiteral("bad"), local(2026, 6, 9)), gig(QStringLiteral("good"), local(2026, 6, 9))}));
    EXPECT_EQ(prefs.getStringList(QStringLiteral("notify.gig.scheduledIds")),
        (QStringList{QString::number(early(QStringLiteral("good"))), QString::number(day(QStringLiteral("good")))}));
    EXPECT_TRUE(notifyLines().contains(QStringLiteral("gig reminder schedule failed: scheduling %1 refused").arg(day(QStringLiteral("bad")))));
}

TEST_F(Reminders, PermissionIsAskedOnceWhenAReminderLiesAhead)
{
    at(local(2026, 6, 1, 22));
    // At 22:00 nothing is left for a gig of the same evening: 10:00 has passed and two hours on is
    // after midnight. The user is therefore not bothered with a question.
    await(service.syncGigReminders({gig(QStringLiteral("tonight"), local(2026, 6, 1, 20))}));
    EXPECT_FALSE(prefs.contains(QStringLiteral("notify.permissionAsked"))) << "nothing lies ahead";
    // The early reminder falls on 2 June at 10:00, which is ahead, so now the question is put and
    // the preference remembers it.
    await(service.syncGigReminders({gig(QStringLiteral("soon"), local(2026, 6, 4, 20))}));
    EXPECT_EQ(prefs.getBool(QStringLiteral("notify.permissionAsked")), true);
}

TEST_F(Reminders, PracticeRemindersCoverSixtyDaysAtTheLocalHour)
{
    struct Case {
        const char* what;
        LocalDateTime syncedAt;
        QDate firstDay;
    };
    // A time equal to now counts as past: at 18:00 sharp the first reminder is tomorrow's, at
    // 17:59 it is today's. In the third case the clocks change on the second of the sixty days.
    const Case cases[] = {
        {"at the hour exactly: from tomorrow", local(2026, 6, 1, 18), QDate(2026, 6, 2)},
        {"a minute before: from today", local(2026, 6, 1, 17, 59), QDate(2026, 6, 1)},
        {"across the change to summer time", local(2026, 3, 27, 19), QDate(2026, 3, 28)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        at(c.syncedAt);
        await(service.syncPracticeReminder(true, 18, 0));
        for (int i = 0; i < 60; ++i) {
            // Day i has the fixed id 900000 + i, so a new sync replaces the reminders of the one
            // before.
            const auto n = platform->at(900000 + i);
            ASSERT_TRUE(n) << i;
            // Goes through the absolute time and back to the local zone. Had the service added 24
            // hours for each day, the times after the change in March would read 19:00.
            const QDateTime shown = QDateTime::fromMSecsSinceEpoch(n->when.millisecondsSinceEpoch(), QTimeZone::systemTimeZone());
            ASSERT_EQ(shown.date(), c.firstDay.addDays(i)) << i;
            ASSERT_EQ(shown.time(), QTime(18, 0)) << i;
            EXPECT_EQ(n->title, QStringLiteral("Practice time"));
        }
        // Sixty days end at id 900059.
        EXPECT_FALSE(platform->at(900060));
        EXPECT_EQ(platform->at(900000)->body, QStringLiteral("A few minutes keeps the streak alive — the studio is waiting."));
        EXPECT_EQ(platform->at(900000)->payload, QStringLiteral("practice"));
    }

    platform->clearCancels();
    await(service.syncPracticeReminder(false, 18, 0));
    // The ids are known beforehand, so switching off cancels all sixty without a stored list.
    EXPECT_EQ(platform->cancels().size(), 60);
    EXPECT_TRUE(platform->scheduled().empty());
}

TEST_F(Reminders, APracticeScheduleFailureStopsTheRemainingDays)
{
    at(local(2026, 6, 1, 9));
    // The fourth day is refused. Days 0 to 2 stay scheduled, and the loop ends there instead of
    // logging a failure for each of the remaining 56 days.
    platform->failScheduleOf(900003);
    await(service.syncPracticeReminder(true, 18, 0));
    EXPECT_EQ(platform->scheduled().size(), 3u);
    EXPECT_TRUE(notifyLines().contains(QStringLiteral("practice reminder schedule failed: scheduling 900003 refused")));
}

TEST_F(Reminders, SyncAllReadsThePracticePreferences)
{
    at(local(2026, 6, 1, 9));
    await(prefs.setBool(QStringLiteral("notify.practice"), true));
    await(prefs.setInt(QStringLiteral("notify.practiceHour"), 7));
    await(prefs.setInt(QStringLiteral("notify.practiceMinute"), 30));
    await(service.syncAllFromPrefs({gig(QStringLiteral("g"), local(2026, 6, 9))}));
    // At 09:00 the 07:30 of today has passed, so the first reminder is tomorrow's. This also shows
    // that hour and minute both come from the preferences.
    EXPECT_EQ(when(900000), local(2026, 6, 2, 7, 30));
    EXPECT_TRUE(platform->at(day(QStringLiteral("g"))));
}

TEST_F(Reminders, AFailedInitialisationIsLoggedOnceAndEverythingElseDoesNothing)
{
    // Has to be set before the service is first used, because that first use initialises the
    // platform.
    platform->failInitialize(QStringLiteral("no bus here"));
    // An id left by an earlier run. Nothing can be cancelled now, so it must stay stored; clearing
    // it would lose track of a reminder that may still exist.
    await(prefs.setStringList(QStringLiteral("notify.gig.scheduledIds"), {QStringLiteral("100002")}));
    EXPECT_FALSE(await(service.ensureReady()));
    EXPECT_TRUE(service.isUnavailable());
    EXPECT_FALSE(service.isServiceMissing()) << "any failure is not a missing service";
    await(service.syncGigReminders({gig(QStringLiteral("g"), local(2026, 6, 9))}));
    await(service.syncPracticeReminder(true, 18, 0));
    EXPECT_FALSE(await(service.requestPermission()));
    EXPECT_EQ(await(service.consumeLaunchPayload()), std::nullopt);
    // The service remembers the failure: five calls were made, but the platform was asked to
    // initialise once.
    EXPECT_EQ(platform->initializeCalls(), 1);
    EXPECT_TRUE(platform->scheduled().empty());
    EXPECT_TRUE(platform->cancels().isEmpty());
    EXPECT_EQ(prefs.getStringList(QStringLiteral("notify.gig.scheduledIds")), QStringList{QStringLiteral("100002")});
    // Compares the whole list, so a second line from one of the later calls would fail the test.
    EXPECT_EQ(notifyLines(), QStringList{QStringLiteral("notifications unavailable: no bus here")});
}

TEST_F(Reminders, WithoutASessionBusTheLinuxPlatformFailsToInitialise)
{
    // A second service on the real Linux platform. The bus address leads nowhere, so the result
    // does not depend on whether the machine running the test has a desktop session.
    NotificationService real(prefs, std::make_shared<LinuxNotificationPlatform>(
        home.configDir() + QStringLiteral("/melvarra/notifications.json"), QStringLiteral("unix:path=/nonexistent/bus")));
    EXPECT_FALSE(await(real.ensureReady()));
    // Here the failure does count as a missing service, unlike the general one in the test above.
    EXPECT_TRUE(real.isServiceMissing());
    const QStringList lines = notifyLines();
    ASSERT_EQ(lines.size(), 1);
    // Just the beginning is fixed; the text after it is shown if the check fails.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("notifications unavailable: no session bus"))) << lines[0].toStdString();
}

TEST_F(Reminders, TapsReachTheCurrentHandlerAndLaunchPayloadsComeFromThePlatform)
{
    // Makes the service ready before the first tap, so the taps below depend on the handler alone.
    EXPECT_TRUE(await(service.ensureReady()));
    QList<std::optional<QString>> taps;
    // No handler is set yet, so this tap is lost. It is not kept for later either: the list at the
    // end begins with gig:1.
    platform->tap(QStringLiteral("dropped"));
    service.setTapHandler([&](std::optional<QString> p) { taps.append(p); });
    platform->tap(QStringLiteral("gig:1"));
    // A notification without a payload still reaches the handler, as an empty value.
    platform->tap(std::nullopt);
    // An empty function removes the handler, so the following tap goes nowhere. It also ends the
    // use of taps, which the handler holds by reference.
    service.setTapHandler({});
    platform->tap(QStringLiteral("practice"));
    EXPECT_EQ(taps, (QList<std::optional<QString>>{QStringLiteral("gig:1"), std::nullopt}));

    EXPECT_EQ(await(service.consumeLaunchPayload()), std::nullopt);
    platform->setLaunchDetails({true, QStringLiteral("practice")});
    EXPECT_EQ(await(service.consumeLaunchPayload()), QStringLiteral("practice"));
    // Failing to read the launch details counts as having no payload; the error must not reach the
    // caller, even though the details set above are still there.
    platform->failLaunchDetails(true);
    EXPECT_EQ(await(service.consumeLaunchPayload()), std::nullopt);
}

} // namespace
