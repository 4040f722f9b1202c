/*
 * Tests the Home cards that depend on the date. Days are numbered from 1 January 2026; that number
 * picks the archive song and the spark, and records when the archive card was dismissed. Some
 * rules are tested as plain functions with a given time. The cards are hosted on a scope, clicked
 * by object name, and checked for their texts, for isEmpty() once hidden, and for what they
 * stored.
 */
#include "home_fixture.h"

#include "features/home/backup_nudge.h"
#include "features/home/from_the_archive.h"
#include "features/home/home_day.h"
#include "features/home/spark_quotations.h"
#include "features/home/todays_spark.h"
#include "features/settings/backup/local_backup.h"
#include "features/tools/lyric_prompts.h"
#include "kit/ui/navigator.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QElapsedTimer>

// From your archive, Today's spark, the backup nudge and the day arithmetic they share.
namespace {

TEST(HomeDay, CountsCalendarDaysAcrossTheSpringForwardDay)
{
    // Berlin loses an hour on 29 March 2026: the day is 23 hours long.
    const auto at = [](int month, int day, int hour) {
        return *LocalDateTime::fromFields({.year = 2026, .month = month, .day = day, .hour = hour});
    };
    EXPECT_EQ(home_day::dayNumber(at(1, 1, 0)), 0);
    EXPECT_EQ(home_day::dayNumber(at(3, 29, 12)), 87);
    // Elapsed time would fail here: this midnight comes 88 × 24 − 1 hours after day 0 began, which
    // is only 87 whole days.
    EXPECT_EQ(home_day::dayNumber(at(3, 30, 0)), 88);
    EXPECT_EQ(home_day::dayNumber(at(3, 30, 23)), 88);
    EXPECT_EQ(home_day::dayNumber(at(10, 26, 0)), 298); // the day after the 25-hour one
    // One hour before day 0 is already day -1; a division that cuts towards zero would give 0.
    EXPECT_EQ(home_day::dayNumber(*LocalDateTime::fromFields({.year = 2025, .month = 12, .day = 31, .hour = 23})), -1);
    EXPECT_EQ(home_day::calendarDaysBetween(at(3, 29, 10), at(3, 30, 0)), 1);
    // From 23:59:59 the next 00:00:01 is two seconds away, even on the short day.
    EXPECT_EQ(home_day::msUntilAfterMidnight(*LocalDateTime::fromFields(
                  {.year = 2026, .month = 3, .day = 28, .hour = 23, .minute = 59, .second = 59})),
        2000);
    // The 23 hours of the short day plus one second past midnight make 82,801,000 ms.
    EXPECT_EQ(home_day::msUntilAfterMidnight(at(3, 29, 0)), 23LL * 3600 * 1000 + 1000);
}

class ArchiveTest : public HomeTest
{
};

TEST_F(ArchiveTest, BringsBackARestedSongByDayAndHidesForTheDayWhenDismissed)
{
    // Day 7 is 8 January 2026.
    clock.setNow(at(2026, 1, 8, 12));
    const LocalDateTime rested = clock.now().addSeconds(-60LL * 86400 - 1);
    // Added as c, a, b to show that the order of adding does not count: day 7 over three
    // candidates gives index 1, which is b when sorted but a as added.
    addSong({.id = QStringLiteral("c"), .title = QStringLiteral("Third"), .body = QStringLiteral("x"), .updatedAt = rested});
    addSong({.id = QStringLiteral("a"), .title = QStringLiteral("First"), .body = QStringLiteral("x"), .updatedAt = rested});
    addSong({.id = QStringLiteral("b"), .title = QStringLiteral("Second"), .body = QStringLiteral("x"), .updatedAt = rested});
    addSong({.id = QStringLiteral("d"), .title = QStringLiteral("Recent"), .body = QStringLiteral("x"),
        .updatedAt = clock.now().addSeconds(-59LL * 86400)});
    addSong({.id = QStringLiteral("0"), .updatedAt = rested}); // empty: never a candidate
    load();

    auto* card = host(new FromTheArchive(*scope));
    EXPECT_EQ(textsOf(card, QStringLiteral("archive.title")), QStringList{"Second"});
    EXPECT_EQ(textsOf(card, QStringLiteral("archive.subtitle")), QStringList{"November 2025 — still feel it?"});
    clock.setNow(at(2026, 1, 9, 12));
    // Day 8 gives index 2, which is c. Recent is exactly 60 days old by now and still has to stay
    // out: with four candidates, 8 mod 4 would pick the first.
    EXPECT_EQ(archiveSong(scope->noteController.notes(), clock.now())->id, QStringLiteral("c"));

    clickOn(card, QStringLiteral("archive.dismiss"));
    EXPECT_TRUE(card->isEmpty());
    // The dismissal is stored as a day number, so it lapses by itself when the next day begins.
    EXPECT_EQ(scope->prefs.getInt(kArchiveDismissedKey), 8);
    EXPECT_TRUE(FromTheArchive(*scope).isEmpty()) << "a new Home the same day";
    clock.setNow(at(2026, 1, 10, 12));
    EXPECT_FALSE(FromTheArchive(*scope).isEmpty()) << "the next day";
    scope->prefs.setString(kArchiveDismissedKey, QStringLiteral("9"));
    EXPECT_FALSE(FromTheArchive(*scope).isEmpty()) << "a day of the wrong type counts as not dismissed";
}

TEST(TodaysSpark, EveryFourthDayIsAQuotation)
{
    struct Case {
        qint64 b;
        bool quotation;
        int index;
    };
    // A quotation comes when the remainder by 4 is 3. The index then wraps at the length of the
    // list used: 19 gives 1 of 18 quotations, and 201 gives 0 of 201 prompts. Negative numbers
    // wrap from the end, so -1 is a quotation with index 17 and -2 is prompt 199.
    const Case cases[] = {{0, false, 0}, {1, false, 1}, {2, false, 2}, {3, true, 3}, {4, false, 4}, {7, true, 7},
        {11, true, 11}, {19, true, 1}, {201, false, 0}, {-1, true, 17}, {-2, false, 199}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        const Spark spark = sparkFor(c.b);
        EXPECT_EQ(spark.quotation, c.quotation);
        if (c.quotation) {
            EXPECT_EQ(spark.text, QString::fromUtf8(kSparkQuotations.at(std::size_t(c.index)).text));
            EXPECT_EQ(spark.author, QString::fromUtf8(kSparkQuotations.at(std::size_t(c.index)).author));
        } else {
            EXPECT_EQ(spark.text, lyricPrompt(c.index));
        }
    }
    // Pins one prompt by its words; the cases above take both sides from the same lists and would
    // pass with other texts.
    EXPECT_EQ(sparkFor(201).text, QStringLiteral("Write about the last thing someone left at your place."));
}

TEST_F(ArchiveTest, SparkCardRollsOnAndStartsASongWithoutStoringIt)
{
    clock.setNow(at(2026, 1, 1, 9)); // day 0
    load();
    auto* card = host(new TodaysSpark(*scope));
    EXPECT_EQ(textsOf(card, QStringLiteral("spark.text")), QStringList{lyricPrompt(0)});
    // Three steps from day 0 reach 3, the first quotation, which adds quote marks and an author
    // line.
    for (int i = 0; i < 3; ++i)
        clickOn(card, QStringLiteral("spark.another"));
    EXPECT_EQ(textsOf(card, QStringLiteral("spark.text")),
        QStringList{QStringLiteral("“%1”").arg(QString::fromUtf8(kSparkQuotations[3].text))});
    EXPECT_EQ(textsOf(card, QStringLiteral("spark.author")),
        QStringList{QStringLiteral("— ") + QString::fromUtf8(kSparkQuotations[3].author)});
    clickOn(card, QStringLiteral("spark.startWriting"));
    clickOn(card, QStringLiteral("spark.another"));
    clickOn(card, QStringLiteral("spark.startWriting"));
    EXPECT_EQ(opened, (QStringList{"songEditor <new>", "songEditor "}));
    EXPECT_TRUE(scope->noteController.notes().isEmpty()) << "the editor decides when to store";
    EXPECT_EQ(scope->noteStore.saveCount(), 0);
}

TEST(BackupNudge, IsDueAfterThirtyWholeDaysUnlessSnoozed)
{
    const LocalDateTime now = *LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 10, .hour = 19, .minute = 30});
    const auto daysAgo = [&](int d) { return std::optional<LocalDateTime>(now.addSeconds(-qint64(d) * 86400)); };
    struct Case {
        const char* name;
        std::optional<QString> snooze;
        std::optional<LocalDateTime> lastExport;
        bool due;
    };
    // At 30 days the nudge is not yet due, at 31 it is. A snooze still running wins even if
    // nothing was ever exported; one that has passed or cannot be parsed is ignored.
    const Case cases[] = {
        {"never exported", std::nullopt, std::nullopt, true},
        {"30 days ago", std::nullopt, daysAgo(30), false},
        {"31 days ago", std::nullopt, daysAgo(31), true},
        {"snoozed until tomorrow", now.addSeconds(86400).toIsoString(), std::nullopt, false},
        {"snooze ended", now.addSeconds(-1).toIsoString(), std::nullopt, true},
        {"unparsable snooze", QStringLiteral("soon"), std::nullopt, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(backupNudgeDue(c.snooze, c.lastExport, now), c.due) << c.name;
}

TEST_F(ArchiveTest, NudgeWaitsForAThirdSongAndNotNowSnoozesThreeDays)
{
    addSong({.title = QStringLiteral("One"), .body = QStringLiteral("x")});
    addSong({.title = QStringLiteral("Two"), .body = QStringLiteral("x")});
    load();
    auto* nudge = host(new BackupNudge(*scope));
    EXPECT_TRUE(nudge->isEmpty());
    // The nudge already hosted has to notice the third song by itself, as it is not built again. A
    // title alone makes the song count.
    await(scope->noteController.save(std::make_shared<Note>(Note{.title = QStringLiteral("Three")})));
    settle();
    ASSERT_FALSE(nudge->isEmpty());
    clickOn(nudge, QStringLiteral("nudge.notNow"));
    EXPECT_TRUE(nudge->isEmpty());
    // What is stored is the end of the snooze, 259,200 seconds ahead, not its start.
    EXPECT_EQ(scope->prefs.getString(kNudgeSnoozeKey), clock.now().addSeconds(3 * 86400).toIsoString());
    EXPECT_TRUE(BackupNudge(*scope).isEmpty()) << "still snoozed on the next Home";
}

TEST_F(ArchiveTest, BackUpRunsTheExportAndHidesTheNudgeWhateverItsOutcome)
{
    for (int i = 0; i < 3; ++i)
        addSong({.title = QStringLiteral("S%1").arg(i), .body = QStringLiteral("x")});
    load();
    auto* nudge = host(new BackupNudge(*scope));
    ASSERT_FALSE(nudge->isEmpty());
    clickOn(nudge, QStringLiteral("nudge.backUp"));
    // The archive is packed on a worker thread; wait for the flow's end, not for a time.
    QElapsedTimer waited;
    waited.start();
    // Events have to be processed here for the flow to get on. The loop stops as soon as the nudge
    // is empty; the 20 seconds are only a limit, after which the next check fails.
    while (!nudge->isEmpty() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(nudge->isEmpty());
    EXPECT_EQ(scope->prefs.getString(QString::fromLatin1(LocalBackup::kLastExportKey)), std::nullopt)
        << "the save dialog was cancelled, so no export is recorded";
}

} // namespace
