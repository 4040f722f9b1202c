/*
 * Checks the rules that rank, order, label and total gigs, that choose the row to play next, and
 * that read typed fees and budgets. The current day is passed in, so no expectation depends on the
 * clock. Ordering comes first: nextGig and filterGigs work on the list that orderGigs returns.
 * Songs are reached through a lookup function, where a null result means the song is gone.
 */
#include "features/setlist/gig_agenda.h"
#include "features/setlist/gig_dates.h"
#include "features/setlist/running_order.h"
#include "features/setlist/gig_inputs.h"

#include "setlist_controller_fixture.h"

#include <algorithm>
#include <random>

using setlisttest::str;

namespace {

// The result is dereferenced unchecked, so the fields must form a real date. The hour defaults to
// the evening, as most cases depend on the day alone.
LocalDateTime at(int y, int m, int d, int hour = 20)
{
    return *LocalDateTime::fromFields({.year = y, .month = m, .day = d, .hour = hour});
}

// The id doubles as the name. The fixed creation date matters for undated gigs, whose year is
// taken from it in the totals.
std::shared_ptr<Setlist> gigOn(const QString& id, std::optional<LocalDateTime> date, bool finished = false)
{
    auto gig = std::make_shared<Setlist>(Setlist{.name = id, .id = id});
    gig->date = date;
    gig->finished = finished;
    gig->createdAt = at(2026, 1, 2);
    return gig;
}

QStringList idsOf(const RecordList<Setlist>& gigs)
{
    QStringList ids;
    for (const auto& g : gigs)
        ids << g->id;
    return ids;
}

// For totals in which no song length plays a part: every id is reported as missing.
const SongLookup noSongs = [](const QString&) { return std::shared_ptr<const Song>(); };

} // namespace

TEST(GigAgendaTest, RankBucketAndComingUpFollowTheDay)
{
    struct Case {
        QDate today;
        std::optional<LocalDateTime> date;
        bool finished;
        int rank;
        const char* bucket;
        bool comingUp;
    };
    // Ranks are 0 for today or later, 1 for undated, 2 for past and 3 for finished, which wins
    // over any date. Whole days count, not hours: 23:00 today is still coming up, 23:00 yesterday
    // is past. "This week" reaches seven days ahead, so the 17th is in and the 18th is "This
    // month". That window also crosses the year: 28 December to 3 January is six days, while 5
    // January is eight days off and in another month, hence "Later".
    const QDate march10(2026, 3, 10);
    const std::vector<Case> cases{
        {march10, at(2026, 3, 10, 23), false, 0, "This week", true},
        {march10, at(2026, 3, 17), false, 0, "This week", true},
        {march10, at(2026, 3, 18), false, 0, "This month", true},
        {march10, at(2026, 4, 1), false, 0, "Later", true},
        {march10, std::nullopt, false, 1, "No date yet", true},
        {march10, at(2026, 3, 9, 23), false, 2, "Past", false},
        {march10, at(2026, 3, 9), true, 3, "Completed", false},
        {march10, std::nullopt, true, 3, "Completed", false},
        {QDate(2026, 12, 28), at(2027, 1, 5), false, 0, "Later", true},
        {QDate(2026, 12, 28), at(2027, 1, 3), false, 0, "This week", true},
    };
    for (const Case& c : cases) {
        const auto gig = gigOn(QStringLiteral("g"), c.date, c.finished);
        const std::string name = c.date ? c.date->toIsoStdString() : std::string("undated");
        EXPECT_EQ(gigRank(*gig, c.today), c.rank) << name;
        EXPECT_EQ(str(gigBucket(*gig, c.today)), c.bucket) << name;
        EXPECT_EQ(isComingUp(*gig, c.today), c.comingUp) << name;
    }
}

TEST(GigAgendaTest, TheOrderIsTheSameWhateverTheStoredOrder)
{
    const QDate today(2026, 3, 10);
    const RecordList<Setlist> gigs{
        gigOn(QStringLiteral("soon"), at(2026, 3, 11)),
        gigOn(QStringLiteral("tonight"), at(2026, 3, 10)),
        gigOn(QStringLiteral("undatedA"), std::nullopt),
        gigOn(QStringLiteral("undatedB"), std::nullopt),
        gigOn(QStringLiteral("lastWeek"), at(2026, 3, 3)),
        gigOn(QStringLiteral("yesterday"), at(2026, 3, 9)),
        gigOn(QStringLiteral("doneOld"), at(2025, 5, 1), true),
        gigOn(QStringLiteral("doneNew"), at(2026, 3, 1), true),
        gigOn(QStringLiteral("doneUndatedA"), std::nullopt, true),
        gigOn(QStringLiteral("doneUndatedB"), std::nullopt, true),
    };
    // The direction differs by rank: coming gigs run from the nearest onwards, past ones from the
    // latest backwards, and finished ones from the oldest on, with the undated last.
    const QStringList expected{QStringLiteral("tonight"), QStringLiteral("soon"), QStringLiteral("undatedA"),
        QStringLiteral("undatedB"), QStringLiteral("yesterday"), QStringLiteral("lastWeek"), QStringLiteral("doneOld"),
        QStringLiteral("doneNew"), QStringLiteral("doneUndatedA"), QStringLiteral("doneUndatedB")};
    EXPECT_EQ(idsOf(orderGigs(gigs, today)), expected);

    // Shuffled, the dated ones land in the same places and the undated ones of a rank keep their
    // stored order among themselves.
    std::mt19937 random(7);
    // The fixed seed repeats the same shuffles on every run, so a failure can be reproduced.
    for (int round = 0; round < 50; ++round) {
        RecordList<Setlist> shuffled = gigs;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        const QStringList order = idsOf(orderGigs(shuffled, today));
        const QStringList stored = idsOf(shuffled);
        auto before = [](const QStringList& list, const char* a, const char* b) {
            return list.indexOf(QLatin1String(a)) < list.indexOf(QLatin1String(b));
        };
        // Dated gigs have one correct index each. The undated pairs have no key to sort by, so
        // they are compared with their order in the shuffled list instead.
        for (const char* id : {"tonight", "soon", "yesterday", "lastWeek", "doneOld", "doneNew"})
            EXPECT_EQ(order.indexOf(QLatin1String(id)), expected.indexOf(QLatin1String(id))) << id;
        EXPECT_EQ(before(order, "undatedA", "undatedB"), before(stored, "undatedA", "undatedB"));
        EXPECT_EQ(before(order, "doneUndatedA", "doneUndatedB"), before(stored, "doneUndatedA", "doneUndatedB"));
        EXPECT_GT(order.indexOf(QStringLiteral("doneUndatedA")), order.indexOf(QStringLiteral("doneNew")));
    }
}

TEST(GigAgendaTest, NextGigAndFilters)
{
    const QDate today(2026, 3, 10);
    const RecordList<Setlist> gigs{gigOn(QStringLiteral("past"), at(2026, 3, 9)),
        gigOn(QStringLiteral("first"), at(2026, 3, 12, 20)), gigOn(QStringLiteral("second"), at(2026, 3, 12, 20)),
        gigOn(QStringLiteral("done"), at(2026, 3, 1), true), gigOn(QStringLiteral("undated"), std::nullopt)};
    // Both gigs on the 12th have the same hour, so just their stored order can decide between
    // them.
    const RecordList<Setlist> ordered = orderGigs(gigs, today);
    const std::optional<NextGig> next = nextGig(ordered, today);
    ASSERT_TRUE(next);
    EXPECT_EQ(str(next->gig->id), "first") << "equal days keep the gig order";
    EXPECT_EQ(next->days, 2);
    // A past gig and a finished one leave nothing to come.
    EXPECT_FALSE(nextGig(orderGigs({gigs[0], gigs[3]}, today), today));

    // An undated gig counts as upcoming. The past, unfinished one is in neither of the two
    // narrower filters and appears under all.
    EXPECT_EQ(idsOf(filterGigs(ordered, GigFilter::upcoming, today)).join(QLatin1Char(' ')),
        QStringLiteral("first second undated"));
    EXPECT_EQ(idsOf(filterGigs(ordered, GigFilter::completed, today)), QStringList{QStringLiteral("done")});
    EXPECT_EQ(filterGigs(ordered, GigFilter::all, today).size(), 5);
}

TEST(GigAgendaTest, TotalsCountOnlyFinishedGigs)
{
    const QDate today(2026, 3, 10);
    auto paid = gigOn(QStringLiteral("paid"), at(2026, 2, 1), true);
    paid->fee = 150;
    paid->paid = true;
    auto owed = gigOn(QStringLiteral("owed"), at(2025, 12, 1), true);
    owed->fee = 80.5;
    auto undated = gigOn(QStringLiteral("undated"), std::nullopt, true);
    undated->fee = 20; // created this year
    auto noFee = gigOn(QStringLiteral("noFee"), at(2026, 1, 1), true);
    auto open = gigOn(QStringLiteral("open"), at(2026, 1, 1));
    open->fee = 999;
    auto reusable = gigOn(QStringLiteral("reusable"), at(2026, 1, 1), true);
    reusable->isTemplate = true;
    reusable->fee = 999;
    // Four gigs count as played: the open one is not finished, and the template is left out
    // although it is. Owed is 80.5 + 20 = 100.5. This year's sum is 150 + 20 = 170, paid or not:
    // the gig of December 2025 falls outside, and the undated one goes by its creation in 2026.
    const GigTotals t = gigTotals({paid, owed, undated, noFee, open, reusable}, today, noSongs);
    EXPECT_EQ(t.played, 4);
    EXPECT_DOUBLE_EQ(t.collected, 150);
    EXPECT_DOUBLE_EQ(t.owed, 100.5);
    EXPECT_DOUBLE_EQ(t.thisYear, 170);
}

TEST(GigAgendaTest, LabelsReadAsWritten)
{
    const QDate today(2026, 3, 10);
    struct DayCase {
        int days;
        const char* label;
    };
    // Relative wording covers today up to 30 days ahead. Day 31 and days gone by show the date: 10
    // March plus 31 days is Friday 10 April.
    for (const DayCase& c : {DayCase{0, "Tonight!"}, DayCase{1, "Tomorrow"}, DayCase{2, "In 2 days"},
             DayCase{30, "In 30 days"}, DayCase{31, "Fri 10 Apr"}, DayCase{-1, "Mon 9 Mar"}}) {
        const QDate d = today.addDays(c.days);
        const auto gig = gigOn(QStringLiteral("g"), at(d.year(), d.month(), d.day()));
        // A missing label becomes an empty string here, so it would fail the comparison instead of
        // being dereferenced.
        EXPECT_EQ(str(gigDateLabel(*gig, today).value_or(QString())), c.label) << c.days;
    }
    EXPECT_FALSE(gigDateLabel(*gigOn(QStringLiteral("g"), std::nullopt), today));

    struct TimeCase {
        qint64 seconds;
        const char* text;
    };
    // Below an hour the minutes are cut off, not rounded: 3599 s is 59 min. From one hour there is
    // one decimal, and from ten hours whole hours, rounded: 37800 s is 10.5 h and reads "11 h".
    for (const TimeCase& c : {TimeCase{3540, "59 min"}, TimeCase{3599, "59 min"}, TimeCase{3600, "1.0 h"},
             TimeCase{5400, "1.5 h"}, TimeCase{9000, "2.5 h"}, TimeCase{36000, "10 h"}, TimeCase{37800, "11 h"},
             TimeCase{43200, "12 h"}})
        EXPECT_EQ(str(stageTimeText(c.seconds)), c.text) << c.seconds;

    // Zero takes the plural, unless both counts are zero and a general line replaces them.
    EXPECT_EQ(str(hubSubtitle(1, 0)), "1 gig · 0 setlists");
    EXPECT_EQ(str(hubSubtitle(2, 1)), "2 gigs · 1 setlist");
    EXPECT_EQ(str(hubSubtitle(0, 0)), "Your gigs & the hands-free stage");

    const QDate july4(2026, 7, 4);
    EXPECT_EQ(str(formatGigDate(july4, GigDateForm::weekdayDayMonth)), "Sat 4 Jul");
    EXPECT_EQ(str(formatGigDate(july4, GigDateForm::fullDate)), "Saturday 4 July 2026");
    EXPECT_EQ(str(formatGigDate(july4, GigDateForm::weekdayDayMonthYear)), "Sat 4 Jul 2026");
    EXPECT_EQ(str(formatGigDate(july4, GigDateForm::month)), "Jul");
}

TEST(RunningOrderTest, WhatToPlayNextSkipsNotesPlayedAndMissingSongs)
{
    const auto library = std::make_shared<Song>(setlisttest::song(QStringLiteral("a"), QStringLiteral("A")));
    // Both ids give the same song, since what matters here is whether one is found; "gone" gives
    // null.
    const SongLookup lookup = [&](const QString& id) {
        return id == QLatin1String("a") || id == QLatin1String("b") ? library : std::shared_ptr<const Song>();
    };
    using setlisttest::noteRow;
    using setlisttest::songRow;
    struct Case {
        const char* name;
        QList<SetlistItem> rows;
        // Row indexes count notes as well. A show skips played songs, a rehearsal does not: with a
        // note, a played song and an unplayed one, the show starts at row 2 and the rehearsal at
        // row 1.
        std::optional<int> show;
        std::optional<int> rehearse;
        // A song missing from the library still counts as unplayed, though it cannot be chosen; a
        // note does not count.
        bool unplayed;
    };
    const std::vector<Case> cases{
        {"first unplayed after a note and a played song",
            {noteRow(QStringLiteral("Intro")), songRow(QStringLiteral("a"), true), songRow(QStringLiteral("b"))}, 2, 1, true},
        {"only missing songs left",
            {songRow(QStringLiteral("a"), true), songRow(QStringLiteral("gone"))}, std::nullopt, 0, true},
        {"everything played", {songRow(QStringLiteral("a"), true)}, std::nullopt, 0, false},
        {"only a break", {noteRow(QStringLiteral("Break"))}, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        const Setlist s{.name = QStringLiteral("g"), .items = c.rows};
        EXPECT_EQ(firstRowToPlay(s, lookup, false), c.show) << c.name;
        EXPECT_EQ(firstRowToPlay(s, lookup, true), c.rehearse) << c.name;
        EXPECT_EQ(hasUnplayedRows(s), c.unplayed) << c.name;
    }
}

TEST(RunningOrderTest, PlayedTimeRoundsAndWarnsWhenOver)
{
    auto timed = [](const char* id, std::optional<qint64> seconds) {
        auto s = std::make_shared<Song>(setlisttest::song(QString::fromLatin1(id)));
        s->durationSec = seconds;
        return s;
    };
    const QMap<QString, std::shared_ptr<Song>> songs{{QStringLiteral("a"), timed("a", 200)},
        {QStringLiteral("b"), timed("b", 250)}, {QStringLiteral("c"), timed("c", std::nullopt)}};
    const SongLookup lookup = [&](const QString& id) { return std::shared_ptr<const Song>(songs.value(id)); };
    using setlisttest::songRow;
    // 200 + 250 = 450 s is 7.5 min and reads "~8". The song without a length is the one untimed;
    // the missing row is not counted at all.
    const QList<SetlistItem> three{songRow(QStringLiteral("a")), songRow(QStringLiteral("b")), songRow(QStringLiteral("c")),
        songRow(QStringLiteral("missing"))};
    struct Case {
        QList<SetlistItem> rows;
        std::optional<qint64> target;
        const char* text;
        bool over;
    };
    // A target of 5 is exceeded by 7.5 minutes, one of 8 is not. When nothing has a length, just
    // the target is named, or nothing without one. A break adds the minutes written in its note.
    for (const Case& c : {Case{three, 5, "~8 + 1 untimed / 5 min — over!", true}, Case{three, std::nullopt, "~8 min + 1 untimed", false},
             Case{three, 8, "~8 + 1 untimed / 8 min", false}, Case{{songRow(QStringLiteral("c"))}, 45, "target 45 min", false},
             Case{{songRow(QStringLiteral("c"))}, std::nullopt, "", false},
             Case{{setlisttest::noteRow(QStringLiteral("Break 15 min"))}, std::nullopt, "~15 min", false}}) {
        const Setlist s{.name = QStringLiteral("g"), .targetMinutes = c.target, .items = c.rows};
        const PlayedTime t = playedTimeText(s, lookup);
        EXPECT_EQ(str(t.text), c.text);
        EXPECT_EQ(t.over, c.over) << c.text;
    }
}

TEST(GigInputsTest, TypedFeesAndBudgetsReadAsTheDialogsMeanThem)
{
    struct FeeCase {
        const char* typed;
        std::optional<double> fee;
        const char* reopened;
    };
    // A comma is read as the decimal separator, so "1,500" is 1.5 and not fifteen hundred;
    // together with a point the text is refused. Zero is a fee, distinct from none, and the text
    // shown on reopening keeps at least one decimal.
    for (const FeeCase& c : {FeeCase{"12,50", 12.5, "12.5"}, FeeCase{"1,500", 1.5, "1.5"}, FeeCase{"120,50", 120.5, "120.5"},
             FeeCase{" 150 ", 150, "150.0"}, FeeCase{"1,500.00", std::nullopt, ""}, FeeCase{"", std::nullopt, ""},
             FeeCase{"abc", std::nullopt, ""}, FeeCase{"0", 0, "0.0"}}) {
        EXPECT_EQ(parseFee(QString::fromLatin1(c.typed)), c.fee) << c.typed;
        EXPECT_EQ(str(feeFieldText(c.fee)), c.reopened) << c.typed;
    }
    using Budget = std::optional<std::optional<qint64>>;
    // Two levels of optional keep two outcomes apart: an empty outer one means the text was
    // refused, an empty inner one that it was accepted and means no budget.
    struct BudgetCase {
        const char* typed;
        Budget budget;
    };
    // "No budget" has to be spelled as an inner optional, because a bare nullopt would make the
    // outer one empty and mean refused. Both "0" and an empty field clear the budget.
    for (const BudgetCase& c : {BudgetCase{"45", Budget(45)}, BudgetCase{"0", Budget(std::optional<qint64>())},
             BudgetCase{"", Budget(std::optional<qint64>())}, BudgetCase{"4x", std::nullopt},
             BudgetCase{"-5", std::nullopt}})
        EXPECT_EQ(parseBudget(QString::fromLatin1(c.typed)), c.budget) << c.typed;
}
