/*
 * Checks the gig-day card and the count tiles against a clock that starts at 19:30 on 10 March
 * 2026. The fixture tests put records in the stores, call load() and build the widget after that,
 * so it starts from loaded data. The tests named OverviewGrid need no scope or window: they hand
 * made-up counts straight to overviewTiles() and compactCount(). Clicks are judged by what the
 * fixture's routes and the scope's shell control recorded.
 */
#include "home_fixture.h"

#include "features/home/gig_day_card.h"
#include "features/home/overview_grid.h"
#include "kit/ui/navigator.h"
#include "kit/ui/ui_theme.h"
#include "models/song.h"

// The gig-day card and the "At a glance" grid.
namespace {

class GlanceTest : public HomeTest
{
};

TEST_F(GlanceTest, GigDayOffersTonightBeforeTomorrowAndNothingElse)
{
    struct Case {
        const char* name;
        QList<Setlist> gigs;
        QString expected; // "<when> <name>" or "" for no card
    };
    // The clock stands at 19:30 on 10 March, and the calendar day decides, not the hours between:
    // 00:00 that day is long past and still counts as tonight, while 23:00 the evening before does
    // not. A name of blanks falls back to "Your gig".
    const Case cases[] = {
        {"today beats tomorrow",
            {{.name = QStringLiteral("Tomorrow"), .date = at(2026, 3, 11, 20)},
                {.name = QStringLiteral("Tonight"), .date = at(2026, 3, 10, 21)}},
            QStringLiteral("GIG TONIGHT Tonight")},
        {"a finished gig today is ignored",
            {{.name = QStringLiteral("Played"), .date = at(2026, 3, 10, 18), .finished = true},
                {.name = QStringLiteral("Next"), .date = at(2026, 3, 11, 0)}},
            QStringLiteral("GIG TOMORROW Next")},
        {"yesterday 23:00 is over", {{.name = QStringLiteral("Gone"), .date = at(2026, 3, 9, 23)}}, QString()},
        {"today 00:00", {{.name = QStringLiteral("Early"), .date = at(2026, 3, 10, 0)}}, QStringLiteral("GIG TONIGHT Early")},
        {"today 23:59", {{.name = QStringLiteral("  "), .date = at(2026, 3, 10, 23, 59)}}, QStringLiteral("GIG TONIGHT Your gig")},
        {"in two days", {{.name = QStringLiteral("Later"), .date = at(2026, 3, 12, 0)}}, QString()},
        {"no date", {{.name = QStringLiteral("Undated")}}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // setRecords() replaces the whole list, so no gig of an earlier case is left to be picked.
        scope->setlistStore.setRecords(c.gigs);
        load();
        GigDayCard card(*scope);
        // Without the isEmpty() branch a card with no labels would give a single space, the joint
        // between two empty texts, and never equal the "" of the cases.
        const QString shown = card.isEmpty() ? QString()
                                              : textsOf(&card, QStringLiteral("gigDay.when")).join(QString()) + QLatin1Char(' ')
                + textsOf(&card, QStringLiteral("gigDay.name")).join(QString());
        EXPECT_EQ(shown, c.expected);
    }
}

TEST_F(GlanceTest, TomorrowsGigOnTheShortDaylightSavingDayIsTomorrow)
{
    // 29 March 2026 in Berlin has 23 hours: midnight to midnight is less than 24 hours.
    clock.setNow(at(2026, 3, 29, 10));
    addGig({.name = QStringLiteral("Monday"), .date = at(2026, 3, 30, 20)});
    load();
    GigDayCard card(*scope);
    EXPECT_EQ(textsOf(&card, QStringLiteral("gigDay.when")), QStringList{"GIG TOMORROW"});
    // The second argument is the number of tools tried, which comes back as toolsTried; it plays
    // no part in the gig tile read below.
    const OverviewCounts counts = overviewCounts(*scope, 0, clock.now());
    EXPECT_EQ(counts.daysToNextGig, 1);
    EXPECT_EQ(overviewTiles(counts).at(1).detail, QStringLiteral("next gig: tomorrow"));
}

TEST_F(GlanceTest, StartShowOpensTheSetlistWithTheFirstPlayableSongOnStage)
{
    const QString x = addLibrarySong({.title = QStringLiteral("X")});
    const QString played = addLibrarySong({.title = QStringLiteral("Played")});
    // The items are arranged so that three have to be passed over: a break without a song, a song
    // already played and an id that is in no store. X, the fourth, is the first that can go on
    // stage.
    addGig({.name = QStringLiteral("Show"),
        .date = at(2026, 3, 10, 20),
        .items = {{.note = QStringLiteral("Break")}, {.songId = played, .played = true},
            {.songId = QStringLiteral("deleted")}, {.songId = x}}});
    addGig({.name = QStringLiteral("Nothing to play"), .date = at(2026, 3, 11, 20), .items = {{.note = QStringLiteral("Break")}}});
    load();
    auto* card = host(new GigDayCard(*scope));
    clickOn(card, QStringLiteral("gigDay.startShow"));
    EXPECT_EQ(pages(), (QStringList{"setlistPage", "stageView"}));
    // The setlist page opens first and the stage lies on top of it. The two zeros are what the
    // fixture's route writes for rehearsal being false and for an empty cue list.
    EXPECT_EQ(opened, (QStringList{"setlistPage Show", "stageView X Show 0 0"}));

    // Keeps just the second gig, which holds a break and no song, so the same button can open the
    // setlist but has nothing to put on stage.
    scope->setlistStore.setRecords({scope->setlistStore.records().at(1)});
    load();
    // Takes the two pages off and leaves the host page with the card, which is the same widget as
    // before; refresh() makes it take up the changed gigs.
    navigator->popUntilFirst();
    opened.clear();
    card->refresh();
    clickOn(card, QStringLiteral("gigDay.startShow"));
    EXPECT_EQ(opened, QStringList{"setlistPage Nothing to play"});
}

TEST(OverviewGrid, CompactCounts)
{
    // Numbers below 10000 are written out, those below 100000 get one decimal, and larger ones
    // whole thousands. 99999 is 99.999 thousand and rounds up to 100.0k, while 100000 itself has
    // no decimal.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0"}, {9999, "9999"}, {10000, "10.0k"}, {99999, "100.0k"}, {100000, "100k"}, {123456, "123k"}, {999499, "999k"}};
    for (const auto& [n, text] : cases)
        EXPECT_EQ(compactCount(n), QString::fromLatin1(text)) << n;
}

TEST(OverviewGrid, PicksTheThreeHeaviestTilesAfterSongs)
{
    // Reduces the tiles to their ids in the order shown, so a case checks both which tiles were
    // picked and how they rank.
    const auto ids = [](const OverviewCounts& c) {
        QStringList out;
        for (const StatTile& t : overviewTiles(c))
            out << t.id;
        return out;
    };
    struct Case {
        const char* name;
        OverviewCounts counts;
        QStringList expected;
    };
    // Songs leads whatever its count is. With 30 memos against 10 demos the memos tile comes
    // before studio, and tools drops out of the three places left.
    const Case cases[] = {
        {"empty library", {.toolCount = 15}, {"songs", "words", "tools", "studio"}},
        {"memos outweigh demos", {.demos = 10, .memos = 30, .toolCount = 15}, {"songs", "memos", "studio", "words"}},
        {"two gigs played with fees",
            {.toolCount = 15, .gigs = 2, .gigsPlayed = 2, .earned = 300},
            {"songs", "gigs", "money", "words"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(c.counts), c.expected) << c.name;
}

TEST(OverviewGrid, TileTexts)
{
    // Looks only among the four tiles that get picked, so the counts passed in must be heavy
    // enough to bring the wanted tile up. If it is missing, the test fails but goes on with an
    // empty tile.
    const auto tile = [](const OverviewCounts& c, const QString& id) {
        for (const StatTile& t : overviewTiles(c)) {
            if (t.id == id)
                return t;
        }
        ADD_FAILURE() << id.toStdString() << " not shown";
        return StatTile{};
    };
    EXPECT_EQ(tile({}, QStringLiteral("songs")).detail, QStringLiteral("write your first one"));
    const StatTile one = tile({.songs = 1, .inProgress = 0, .covers = 2}, QStringLiteral("songs"));
    EXPECT_EQ(one.label, QStringLiteral("song"));
    EXPECT_EQ(one.detail, QStringLiteral("all finished · 2 covers"));
    EXPECT_EQ(one.spoken, QStringLiteral("1 songs, all finished · 2 covers. Opens Songs"));
    EXPECT_EQ(tile({.toolsTried = 15, .toolCount = 15}, QStringLiteral("tools")).detail,
        QStringLiteral("the whole gig bag, explored"));
    // The detail counts down what is left: 15 tools less 4 tried makes 11, and at 15 of 15 the
    // wording changes altogether.
    EXPECT_EQ(tile({.toolsTried = 4, .toolCount = 15}, QStringLiteral("tools")).detail, QStringLiteral("11 still to open"));
    // Money still owed does not enter the value, which stays at €0, but takes over the detail
    // line.
    const StatTile owed = tile({.gigs = 1, .owed = 40}, QStringLiteral("money"));
    EXPECT_EQ(owed.value, QStringLiteral("€0"));
    EXPECT_EQ(owed.detail, QStringLiteral("€40 still owed"));
    // Cents are shown with two digits when there are any; whole amounts such as €40 go without.
    EXPECT_EQ(tile({.gigs = 1, .earned = 99.5}, QStringLiteral("money")).value, QStringLiteral("€99.50"));
    EXPECT_EQ(tile({.gigs = 1, .earned = 250}, QStringLiteral("money")).detail, QStringLiteral("all settled up"));
    EXPECT_EQ(tile({.gigs = 3, .gigsPlayed = 1, .daysToNextGig = 5}, QStringLiteral("gigs")).detail,
        QStringLiteral("next gig in 5 days"));
    // The singular follows the one gig played, not the three in the list.
    EXPECT_EQ(tile({.gigs = 3, .gigsPlayed = 1}, QStringLiteral("gigs")).label, QStringLiteral("gig played"));
}

TEST_F(GlanceTest, CountsTheLibrary)
{
    // Gives five words: two in the body, where the double space adds none, and three in the
    // lyrics, where the line break separates and the chord in brackets does not count. Titles are
    // left out. The two attachments are the two memos.
    addSong({.title = QStringLiteral("Words"), .body = QStringLiteral("two  words"), .lyrics = QStringLiteral("[C]la la\nla"),
        .attachments = {{.fileName = QStringLiteral("a.wav")}, {.fileName = QStringLiteral("b.wav")}}});
    addSong({.title = QStringLiteral("Done"), .finished = true});
    addLibrarySong({.category = SongCategory::covers, .title = QStringLiteral("Cover")});
    addGig({.name = QStringLiteral("Paid"), .fee = 100.0, .paid = true, .finished = true});
    addGig({.name = QStringLiteral("Owed"), .date = at(2026, 3, 20, 20), .fee = 40.5});
    addGig({.name = QStringLiteral("Free")});
    // A template is no gig: with it the count would be 4 and the earnings 600.
    addGig({.name = QStringLiteral("Template"), .isTemplate = true, .fee = 500.0, .paid = true});
    load();
    const OverviewCounts c = overviewCounts(*scope, 3, clock.now());
    EXPECT_EQ(c.songs, 2);
    EXPECT_EQ(c.inProgress, 1);
    EXPECT_EQ(c.covers, 1);
    EXPECT_EQ(c.memos, 2);
    EXPECT_EQ(c.words, 5);
    EXPECT_EQ(c.gigs, 3);
    EXPECT_EQ(c.gigsPlayed, 1);
    EXPECT_EQ(c.earned, 100.0);
    EXPECT_EQ(c.owed, 40.5);
    EXPECT_EQ(c.daysToNextGig, 10);
    EXPECT_EQ(c.toolsTried, 3);
}

TEST_F(GlanceTest, GridLaysOneRowFrom560Pixels)
{
    load();
    auto* grid = host(new OverviewGrid(*scope));
    // 400 comes after 560 so that the grid also has to go back from one row.
    for (const auto& [width, oneRow] : {std::pair{559, false}, std::pair{560, true}, std::pair{400, false}}) {
        grid->setFixedWidth(width);
        // The new width reaches the grid's layout through events, which must have run before
        // isOneRow() is asked.
        settle();
        EXPECT_EQ(grid->isOneRow(), oneRow) << width;
    }
    clickOn(grid, QStringLiteral("overview.tile.tools"));
    EXPECT_EQ(scope->shellControl.calls, QStringList{"switchTo 3"});
}

} // namespace
