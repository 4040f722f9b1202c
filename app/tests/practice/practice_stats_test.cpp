/*
 * Checks the practice log: how PracticeStats reads it from one preference string, adds visits to
 * it, and works out daily minutes, streaks and top songs. The make helper builds a new object over
 * the fixture's preferences, storing a log text first if one is given. An accepted add writes the
 * log back, so tests can compare the entries or the exact JSON. The manual clock decides which day
 * is today, both for an add and for the figures counted back from it.
 */
#include "features/practice/projects/practice_stats.h"

#include "core/clock.h"
#include "core/preferences.h"
#include "support/await.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The fields must name a real time, because the optional is dereferenced unchecked. Noon as the
// default keeps the result well away from midnight.
LocalDateTime at(int year, int month, int day, int hour = 12)
{
    return *LocalDateTime::fromFields({.year = year, .month = month, .day = day, .hour = hour});
}

class PracticeStatsTest : public ::testing::Test
{
protected:
    // Replaces the previous object, so a reference from an earlier call is dead afterwards. The
    // preferences live on: without a text the new object meets whatever log is already there,
    // which is why loops pass "[]" to begin afresh.
    PracticeStats& make(const std::optional<QString>& stored = std::nullopt)
    {
        if (stored)
            await(preferences.setString(QStringLiteral("practice.log"), *stored));
        stats = std::make_unique<PracticeStats>(preferences, clock);
        return *stats;
    }
    std::optional<QString> stored() const { return preferences.getString(QStringLiteral("practice.log")); }
    // Adds practice on that day, then puts the clock back.
    void practiseOn(const QDate& day, qint64 seconds, const QString& project = "p")
    {
        const LocalDateTime now = clock.now();
        // The add takes no date, so the clock has to stand on the wanted day while it runs. An
        // object from make must exist by then.
        clock.setNow(at(day.year(), day.month(), day.day()));
        await(stats->add(project, seconds, "Song"));
        clock.setNow(now);
    }

    ManualClock clock{at(2026, 3, 7, 9)};
    InMemoryPreferences preferences;
    // Declared last and so destroyed first, before the clock and preferences it was built with.
    std::unique_ptr<PracticeStats> stats;
};

TEST_F(PracticeStatsTest, ShortVisitsAreIgnoredAndADayMergesPerProject)
{
    PracticeStats& s = make();
    QSignalSpy changed(&s, &PracticeStats::changed);
    // One second too short: 29 is dropped without a signal or a write, while the 30 added further
    // down counts.
    await(s.add("p", 29, "Song"));
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(stored());

    await(s.add("p", 95, "Song"));
    await(s.add("p", 95, "Song"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(stored(), R"([{"d":"2026-3-7","p":"p","t":"Song","s":190}])");

    // Merges into the day's entry for p: 190 + 30 = 220, and the newer title replaces the old one.
    await(s.add("p", 30, "Renamed"));
    await(s.add("q", 40, "Other"));
    // From 9:00 on 7 March this leads to 8 March, so p gets a second entry instead of a merge.
    clock.advance(24LL * 3600 * 1000);
    await(s.add("p", 50, "Next day"));
    EXPECT_EQ(stored(), R"([{"d":"2026-3-7","p":"p","t":"Renamed","s":220},)"
                        R"({"d":"2026-3-7","p":"q","t":"Other","s":40},)"
                        R"({"d":"2026-3-8","p":"p","t":"Next day","s":50}])");
    // The days run from oldest to today. 7 March has 220 + 40 = 260 s, which is 4.33 and gives 4;
    // rounding each project first would give 4 + 1 = 5. The 50 s of 8 March round up to 1.
    EXPECT_EQ(s.dailyMinutes(3), (QList<qint64>{0, 4, 1}));
}

TEST_F(PracticeStatsTest, StoredLogIsReadUpToItsFirstBadElement)
{
    struct Row {
        const char* name;
        std::string text;
        QList<PracticeEntry> entries;
    };
    const PracticeEntry first{.day = QDate(2026, 3, 7), .projectId = "a", .title = "A", .seconds = 60};
    // What the second element must become: a null title reads as empty, missing seconds as 0, and
    // the zero-padded day is accepted.
    const PracticeEntry second{.day = QDate(2026, 3, 6), .projectId = "b", .title = "", .seconds = 0};
    // Left without its closing bracket so that a row can append one more element.
    const std::string good = R"([{"d":"2026-3-7","p":"a","t":"A","s":60},{"d":"2026-03-06","p":"b","t":null})";
    // A text that is not a JSON array gives no entries. After a bad element the entries before it
    // are kept and reading stops, so in the last row the element behind the bad one is not picked
    // up.
    const Row rows[] = {
        {"not_json", "[{", {}},
        {"object", R"({"d":"2026-3-7"})", {}},
        {"good", good + "]", {first, second}},
        {"not_an_object", good + ",1]", {first, second}},
        {"two_day_parts", good + R"(,{"d":"2026-3"}])", {first, second}},
        {"day_part_not_integer", good + R"(,{"d":"2026-3-x7"}])", {first, second}},
        {"day_part_with_blank", good + R"(,{"d":"2026-3- 7"}])", {first, second}},
        {"impossible_date", good + R"(,{"d":"2026-2-30"}])", {first, second}},
        {"project_not_text", good + R"(,{"d":"2026-3-7","p":5}])", {first, second}},
        {"seconds_not_number", good + R"(,{"d":"2026-3-7","s":"60"}])", {first, second}},
        {"read_after_a_bad_one", good + R"(,{"d":"x"},{"d":"2026-3-1"}])", {first, second}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PracticeStats& s = make(QString::fromStdString(row.text));
        EXPECT_EQ(s.entries(), row.entries);
        EXPECT_EQ(s.isEmpty(), row.entries.isEmpty());
    }
}

TEST_F(PracticeStatsTest, SecondsAreTruncatedAndHugeValuesClamped)
{
    // Fractions are cut towards zero: 12.9 gives 12 and -5.7 gives -5, where rounding down would
    // give -6. A day with a fourth part still counts as an entry.
    PracticeStats& s = make(
        R"([{"d":"2026-3-7","p":"a","s":12.9},{"d":"2026-3-7","p":"b","s":-5.7},{"d":"2026-3-7-9","p":"c","s":1e300},)"
        R"({"d":"2026-3-7","p":"c","s":1e300}])");
    ASSERT_EQ(s.entries().size(), 4);
    EXPECT_EQ(s.entries()[0].seconds, 12);
    EXPECT_EQ(s.entries()[1].seconds, -5);
    // This is 2^53, the end of the range in which a double holds every whole number exactly.
    EXPECT_EQ(s.entries()[2].seconds, 9007199254740992LL);
    // Project c has two clamped entries. Their sum, 2^54, still fits 64 bits, so the total does
    // not overflow.
    EXPECT_EQ(s.topSongs().value(0).minutes, std::llround(2 * 9007199254740992.0 / 60));
}

TEST_F(PracticeStatsTest, DaysAreWrittenWithoutLeadingZeros)
{
    PracticeStats& s = make(R"([{"d":"2026-03-07","p":"a","t":"A","s":60}])");
    ASSERT_EQ(s.entries().size(), 1);
    EXPECT_EQ(s.entries()[0].day, QDate(2026, 3, 7));
    // The padded and the unpadded day must count as the same date for this to merge into 60 + 30 =
    // 90. The write then puts the old entry into the short form.
    await(s.add("a", 30, "A"));
    EXPECT_EQ(stored(), R"([{"d":"2026-3-7","p":"a","t":"A","s":90}])");
}

TEST_F(PracticeStatsTest, DailyMinutesRoundHalfUp)
{
    struct Row {
        qint64 seconds;
        QList<qint64> minutes;
    };
    // 90 s is 1.5 minutes and becomes 2; 89 s is 1.48 and becomes 1. Today is the last of the
    // seven values.
    for (const Row& row : {Row{90, {0, 0, 0, 0, 0, 0, 2}}, Row{89, {0, 0, 0, 0, 0, 0, 1}}}) {
        PracticeStats& s = make(QStringLiteral("[]"));
        await(s.add("p", row.seconds, "Song"));
        EXPECT_EQ(s.dailyMinutes(7), row.minutes) << row.seconds;
        EXPECT_TRUE(s.dailyMinutes(0).isEmpty());
        EXPECT_TRUE(s.dailyMinutes(-2).isEmpty());
    }
}

TEST_F(PracticeStatsTest, StreaksCountCalendarDays)
{
    struct Row {
        const char* name;
        QDate today;
        QList<QDate> practised;
        int streak;
        int lastSeven;
    };
    const QDate d(2026, 3, 7);
    // A streak may end yesterday, so a day not yet practised does not break it, but two missed
    // days do. In the "gap" row today and yesterday give 2, while the day before the gap still
    // counts towards the week. The week is today and the six days before it: six days back is in,
    // seven is out.
    const Row rows[] = {
        {"yesterday_and_before", d, {d.addDays(-1), d.addDays(-2)}, 2, 2},
        {"today_only", d, {d}, 1, 1},
        {"neither", d, {d.addDays(-2), d.addDays(-3)}, 0, 2},
        {"gap", d, {d, d.addDays(-1), d.addDays(-3)}, 2, 3},
        {"outside_the_week", d, {d.addDays(-7), d.addDays(-6)}, 0, 1},
        {"across_spring_change", QDate(2026, 3, 30), {QDate(2026, 3, 28), QDate(2026, 3, 29), QDate(2026, 3, 30)}, 3,
         3},
        {"across_autumn_change", QDate(2026, 10, 26), {QDate(2026, 10, 24), QDate(2026, 10, 25)}, 2, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Midnight is the hour at which counting in blocks of 24 hours would go wrong, since a day
        // with a clock change lasts 23 or 25 hours.
        clock.setNow(at(row.today.year(), row.today.month(), row.today.day(), 0));
        make(QStringLiteral("[]"));
        // Some rows add later days before earlier ones, so the streak cannot rely on the order of
        // the log.
        for (const QDate& day : row.practised)
            practiseOn(day, 60);
        EXPECT_EQ(stats->currentStreak(), row.streak);
        EXPECT_EQ(stats->daysPracticedInLast(), row.lastSeven);
    }
}

TEST_F(PracticeStatsTest, OldEntriesGoAtTheNextAdd)
{
    struct Row {
        QDate today;
        QList<QDate> kept;
        QList<QDate> removed;
    };
    // The limit is a span of time, not a count of calendar days. 14 July 2025 lies 366 days back
    // and is kept, yet 25 October 2025, also 366 days back, goes because of the hour gained in
    // between.
    const Row rows[] = {
        {QDate(2026, 7, 15), {QDate(2025, 7, 14)}, {QDate(2025, 7, 13)}},
        // 2025-10-25 starts one hour before the cut-off: the autumn change lies in between.
        {QDate(2026, 10, 26), {QDate(2025, 10, 26)}, {QDate(2025, 10, 25)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.today.toString(Qt::ISODate).toStdString());
        Json log = Json::array();
        for (const QDate& day : row.kept + row.removed)
            log.push_back(PracticeEntry{.day = day, .projectId = "old", .title = "Old", .seconds = 60}.toJson());
        // Late in the evening on purpose: a limit measured from the present hour, not from the
        // start of the day, would also drop 14 July.
        clock.setNow(at(row.today.year(), row.today.month(), row.today.day(), 23));
        PracticeStats& s = make(QString::fromStdString(log.dump()));
        EXPECT_EQ(s.entries().size(), row.kept.size() + row.removed.size()) << "reading removes nothing";
        await(s.add("p", 60, "Song"));
        QList<QDate> days;
        for (const PracticeEntry& e : s.entries())
            days.append(e.day);
        EXPECT_EQ(days, row.kept + QList<QDate>{row.today});
        for (const QDate& gone : row.removed) {
            // Built without padding, as the log writes days. The quotes make it match a whole day
            // only, not the beginning of a longer one.
            const QString text = QStringLiteral("\"%1-%2-%3\"").arg(gone.year()).arg(gone.month()).arg(gone.day());
            EXPECT_FALSE(stored()->contains(text)) << text.toStdString();
        }
    }
}

TEST_F(PracticeStatsTest, TopSongsAreTheThreeLargestTotals)
{
    PracticeStats& s = make(QString::fromUtf8(R"([
        {"d":"2026-3-1","p":"a","t":"Alpha","s":600},
        {"d":"2026-3-1","p":"b","t":"Beta","s":120},
        {"d":"2026-3-1","p":"c","t":"Gamma","s":300},
        {"d":"2026-3-1","p":"d","t":"Delta","s":300},
        {"d":"2026-3-2","p":"b","t":"  ","s":500},
        {"d":"2026-3-2","p":"e","t":"Echo","s":30}])"));
    // Songs rank by seconds, not by the minutes shown: b has 120 + 500 = 620 s and a has 600 s,
    // though both show 10. Gamma and Delta tie at 300 s, and Delta, reached later, misses the
    // third place.
    EXPECT_EQ(s.topSongs(), (QList<PracticeSong>{{"Untitled song", 10}, {"Alpha", 10}, {"Gamma", 5}}))
        << "blank latest title, then ties in the order first reached";
}

} // namespace
