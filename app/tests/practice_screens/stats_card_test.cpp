/*
 * Checks how logged practice time turns into the stats card's day count, streak pill and song
 * rows, and how the heatmap picks its weeks and shades. Some tests reach the card through the hub
 * page, others put it on a bare holder widget to control exactly when it is built and shown. The
 * card takes the scope's stats object by reference and storeLog replaces that object, so a log is
 * stored before its card is made. The heatmap's rules are tested as plain functions, with no page.
 */
#include "studio_fixture.h"

#include "features/practice/screens/performances_hub_screen.h"
#include "features/practice/screens/practice_stats_card.h"
#include "kit/ui/navigator.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QVBoxLayout>

namespace {

class StatsCardTest : public StudioTest
{
protected:
    // A log written as the app stores it: {"d":day,"p":id,"t":title,"s":seconds} entries.
    void storeLog(const QString& json)
    {
        await(scope.prefs->setString(QStringLiteral("practice.log"), json));
        // The stats are built anew after the preference is written, so they start from this log. A
        // card made earlier was given the old object, so its page has to be popped first.
        scope.stats = std::make_unique<PracticeStats>(*scope.prefs, clock);
    }
    PerformancesHubScreen* openHub()
    {
        auto* hub = new PerformancesHubScreen(scope, {}, []() -> QCoro::Task<> { co_return; });
        pushPage(hub, QStringLiteral("studioSpace"));
        settle();
        return hub;
    }
    bool cardShown() const
    {
        // A card that is missing and one that exists but is hidden both count as not shown.
        auto* card = find(QStringLiteral("practiceStats"));
        return card && card->isVisible();
    }
};

} // namespace

TEST_F(StatsCardTest, TheHeaderCountsDaysAndShowsAStreakFromTwoDays)
{
    loadAll();
    addDemo(QStringLiteral("Song"));
    openHub();
    EXPECT_FALSE(cardShown()) << "no practice, no card";

    await(scope.stats->add(QStringLiteral("p1"), 60, QStringLiteral("Song")));
    settle();
    ASSERT_TRUE(cardShown()) << "the card follows the log as it changes";
    EXPECT_EQ(text(QStringLiteral("practiceStats.days")), QStringLiteral("Practiced 1 of the last 7 days"));
    EXPECT_EQ(find(QStringLiteral("practiceStats.streak")), nullptr) << "a streak of one day shows no pill";
}

TEST_F(StatsCardTest, StreakPillAndTopSongMinutes)
{
    struct Case {
        const char* log;
        const char* days;
        const char* streak; // empty: no pill
    };
    // The fixture's clock stands at 2026-03-10. Practice on the 9th alone gives one day and no
    // pill; the 9th and 10th together give two days and a 2-day streak.
    const QList<Case> cases{
        {R"([{"d":"2026-3-9","p":"a","t":"A","s":120}])", "Practiced 1 of the last 7 days", ""},
        {R"([{"d":"2026-3-9","p":"a","t":"A","s":120},{"d":"2026-3-10","p":"a","t":"A","s":120}])",
            "Practiced 2 of the last 7 days", "2-day streak"},
    };
    loadAll();
    for (const Case& c : cases) {
        storeLog(QString::fromUtf8(c.log));
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        auto* card = new PracticeStatsCard(*scope.stats, *scope.prefs);
        layout->addWidget(card);
        pushPage(holder);
        EXPECT_EQ(text(QStringLiteral("practiceStats.days")), QString::fromUtf8(c.days));
        const QString streak = QString::fromUtf8(c.streak);
        if (streak.isEmpty())
            EXPECT_EQ(find(QStringLiteral("practiceStats.streak")), nullptr);
        else
            EXPECT_EQ(text(QStringLiteral("practiceStats.streak")), streak);
        // The page is closed and settled before the next storeLog replaces the stats its card was
        // built over. It also keeps the next lookup by name from finding this card.
        navigator->pop();
        settle();
    }

    // The song with more time comes first although it was logged second. Its 90 seconds are 1.5
    // minutes and show as 2, while 29 seconds show as less than one.
    storeLog(QStringLiteral(R"([{"d":"2026-3-9","p":"a","t":"Short","s":29},{"d":"2026-3-10","p":"b","t":"Ninety","s":90}])"));
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    auto* card = new PracticeStatsCard(*scope.stats, *scope.prefs);
    layout->addWidget(card);
    pushPage(holder);
    card->toggle();
    settle();
    EXPECT_EQ(text(QStringLiteral("practiceStats.song.0.title")), QStringLiteral("Ninety"));
    EXPECT_EQ(text(QStringLiteral("practiceStats.song.0.minutes")), QStringLiteral("2 min"));
    EXPECT_EQ(text(QStringLiteral("practiceStats.song.1.minutes")), QStringLiteral("<1 min"));
}

TEST_F(StatsCardTest, TheOpenStateIsReadAfterTheFirstFrameAndSurvivesARestart)
{
    loadAll();
    addDemo(QStringLiteral("Song"));
    await(scope.stats->add(QStringLiteral("p1"), 120, QStringLiteral("Song")));
    openHub();
    auto* expand = find<QAbstractButton>(QStringLiteral("practiceStats.expand"));
    ASSERT_NE(expand, nullptr);
    EXPECT_EQ(expand->accessibleName(), QStringLiteral("Show practice history"));
    EXPECT_EQ(find(QStringLiteral("practiceStats.heatmap")), nullptr);

    click(QStringLiteral("practiceStats.header"));
    EXPECT_NE(find(QStringLiteral("practiceStats.heatmap")), nullptr);
    // The button is looked up again, so the check does not depend on the old one outliving the
    // change of state.
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("practiceStats.expand"))->accessibleName(),
        QStringLiteral("Hide practice history"));
    // The optional tells a stored true from a key that was never written.
    EXPECT_EQ(scope.prefs->getBool(kPracticeStatsOpenKey), std::optional<bool>(true));

    // A new card over the same preferences: collapsed until shown, then open.
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    auto* card = new PracticeStatsCard(*scope.stats, *scope.prefs);
    layout->addWidget(card);
    EXPECT_FALSE(card->isExpanded());
    pushPage(holder);
    EXPECT_TRUE(card->isExpanded());
}

TEST(PracticeHeatmapLayout, WeeksByWidthAndCellOpacity)
{
    // The count stays between 4 and 26 weeks, even at width 0 or 2000. The widths between fit 14 a
    // week less 3: 5 × 14 − 3 = 67 and 26 × 14 − 3 = 361.
    const QList<std::pair<int, int>> widths{{0, 4}, {53, 4}, {67, 5}, {361, 26}, {2000, 26}};
    for (const auto& [width, weeks] : widths)
        EXPECT_EQ(PracticeHeatmap::weeksFor(width), weeks) << width;
    // The values sit on both sides of the steps at 1, 15, 30 and 60 minutes: 14 still gives 0.3
    // and 15 gives 0.55. From 60 up the cell is fully opaque.
    const QList<std::pair<qint64, double>> minutes{{0, 0.0}, {1, 0.3}, {14, 0.3}, {15, 0.55}, {29, 0.55}, {30, 0.8},
        {57, 0.8}, {59, 0.8}, {60, 1.0}, {240, 1.0}};
    for (const auto& [m, opacity] : minutes)
        EXPECT_DOUBLE_EQ(PracticeHeatmap::cellOpacity(m), opacity) << m;
}
