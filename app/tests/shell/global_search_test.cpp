/*
 * Drives the search screen through real key presses and mouse clicks, and compares what it shows
 * with written-out lines. The fixture fills the stores before it calls start(), then pushes the
 * screen on the navigator, so the tests begin with the search open over the shell. Queries go in
 * through the field, settle() lets the page react, and lines() turns the list model into plain
 * strings. clickRow() follows a result to the route it opens, which leaves its trace in the
 * navigator, in the opened list or in the tools fake. The last test checks the shell's own route
 * callbacks in the same surroundings.
 */
#include "shell/shell_fixture.h"

#include "features/shell/global_search.h"
#include "features/shell/global_search_screen.h"
#include "features/shell/shell_routes.h"
#include "kit/ui/navigator.h"
#include "support/await.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QTest>

#include <string_view>


namespace {

// A small library: two songs, two library songs, a gig and a reusable setlist, two demos.
class GlobalSearchTest : public ShellTest
{
protected:
    // The records are chosen so that each one is reachable through a different field. Those
    // without a title or name also show the "Untitled" wording. The stores must be filled before
    // start(), and the screen is built last.
    GlobalSearchTest()
    {
        Note tomorrow;
        tomorrow.title = QStringLiteral("Tomorrow's train");
        tomorrow.lyrics = QStringLiteral("The platform hums");
        Note blank;
        // No title, so the row reads "Untitled song" and only the lyrics can match: "to" is found
        // in "goodbye to the summer".
        blank.lyrics = QStringLiteral("we said goodbye to the summer");
        scope->noteStore.setRecords({tomorrow, blank});
        Song torn;
        torn.title = QStringLiteral("Torn");
        torn.artist = QStringLiteral("A Cover Band");
        scope->songStore.setRecords({torn});
        Setlist gig;
        gig.name = QStringLiteral("Friday show");
        // The padding is deliberate: the expected subtitle has "Main Hall" without the outer
        // spaces.
        gig.venue = QStringLiteral("  Main Hall ");
        gig.date = *LocalDateTime::fromFields({.year = 2026, .month = 12, .day = 13, .hour = 20});
        gig.createdAt = scope->manualClock.now();
        Setlist reusable;
        // The only place where "encore" occurs, so that query proves notes are searched. With no
        // venue or date the subtitle falls back to the count of items, here "1 song".
        reusable.notes = QStringLiteral("the usual encore");
        reusable.isTemplate = true;
        reusable.items = {SetlistItem{}};
        reusable.createdAt = scope->manualClock.now().addSeconds(-60);
        scope->setlistStore.setRecords({gig, reusable});
        PerformanceProject bare;
        bare.title = QStringLiteral("Tonight demo");
        PerformanceProject layered;
        // The artist is this demo's only text, so "TOM" and "to" find it through the artist while
        // the row is titled "Untitled demo".
        layered.artist = QStringLiteral("Tom");
        layered.tracks = {std::make_shared<DemoTrack>()};
        scope->demoStore.setRecords({bare, layered});
        // Stands in for the settings page: it notes the call and returns an empty widget, which
        // the click test then finds as a new route on the navigator.
        scope->appRoutes.settings = [this]() -> QWidget* {
            opened << QStringLiteral("settings");
            return new QWidget;
        };
        start();
        page = new GlobalSearchScreen(*scope);
        // The page is kept as a plain pointer beside the route, so it is valid only while this
        // route stays. The tests pop only routes that lie above it.
        nav->pushRoute(new Route(RouteKind::page, page, QStringLiteral("globalSearch")));
        settle();
    }

    // Each line of the results as the page shows it: "# Section  ·  n", "row / subtitle", "= footer", "? hint".
    QStringList lines(const QString& query)
    {
        // The query is typed rather than set, so it takes the same path as a user's input. An
        // empty query presses no key and reads the page as it stands, which is why the field has
        // to be empty on entry.
        QTest::keyClicks(page->field(), query);
        settle();
        QStringList out;
        const QAbstractItemModel* model = page->results()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex index = model->index(i, 0);
            // The role holds the line kind as an int. Title and subtitle are read for each kind,
            // but the subtitle is printed for rows only.
            const auto kind = GlobalSearchScreen::Line(index.data(GlobalSearchScreen::kLineRole).toInt());
            const QString title = index.data().toString();
            const QString subtitle = index.data(GlobalSearchScreen::kSubtitleRole).toString();
            switch (kind) {
            case GlobalSearchScreen::Line::section: out << QStringLiteral("# ") + title; break;
            case GlobalSearchScreen::Line::footer: out << QStringLiteral("= ") + title; break;
            case GlobalSearchScreen::Line::hint: out << QStringLiteral("? ") + title; break;
            case GlobalSearchScreen::Line::row:
                out << (subtitle.isEmpty() ? title : title + QStringLiteral(" / ") + subtitle);
                break;
            }
        }
        // Leaves the field empty for the next call; otherwise the next query would be appended to
        // this one.
        page->field()->clear();
        return out;
    }
    // Clicks the first line whose title equals the text exactly, so "Gadget 3" cannot hit "Gadget
    // 13". The query must already have been entered and settled.
    void clickRow(const QString& title)
    {
        QListView* view = page->results();
        for (int i = 0; i < view->model()->rowCount(); ++i) {
            const QModelIndex index = view->model()->index(i, 0);
            if (index.data().toString() == title) {
                // The click goes to viewport coordinates, so a row below the visible part has to
                // be scrolled in before its rectangle is taken.
                view->scrollTo(index);
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
                settle();
                return;
            }
        }
        // Records a failure without stopping the test, so the checks after the call still run.
        ADD_FAILURE() << "no row " << title.toStdString();
    }

    GlobalSearchScreen* page = nullptr;
};

// The rows expected for the fixture's fifteen tools. One arg() call fills both places, so i = 3
// gives "Gadget 3 / Does thing 3".
QStringList fifteenTools()
{
    QStringList rows;
    for (int i = 0; i < 15; ++i)
        rows << QStringLiteral("Gadget %1 / Does thing %1").arg(i);
    return rows;
}

} // namespace

TEST_F(GlobalSearchTest, TypingRightAfterOpeningGoesIntoTheField)
{
    // Keys as the keyboard gives them: to the window, which hands them to the focus.
    EXPECT_EQ(QApplication::focusWidget(), page->field());
    for (const char c : std::string_view("torn"))
        QTest::keyClick(window.windowHandle(), c);
    settle();
    EXPECT_EQ(page->field()->text(), QStringLiteral("torn"));
}

TEST_F(GlobalSearchTest, EachQueryListsItsSectionsRowsAndCount)
{
    // The heading counts the five actions and not the hint, and there is no result footer. A query
    // of blanks must give the same list as an empty one.
    const QStringList quickActions{"# Quick actions  ·  5", "New song", "Record a song", "New demo", "Stage settings",
        "Settings", "? Type to search your songs, demos and setlists — or the name of any tool."};
    // The footer adds up the sections: "to" gives 2 songs, 1 live song and 2 demos, so 5 results.
    // "TOM" shows that case is ignored, and it drops the song that has only "to the". "backup" and
    // "record" also find actions whose titles lack the word.
    const struct {
        const char* query;
        QStringList lines;
    } cases[] = {
        {"", quickActions},
        {"   ", quickActions},
        {"backup", {"# Actions  ·  1", "Settings", "= 1 result"}},
        {"too", QStringList{"# Tools  ·  15"} + fifteenTools() + QStringList{"= 15 results"}},
        {"TOM",
            {"# Songs  ·  1", "Tomorrow's train / The platform hums", "# Demos  ·  1", "Untitled demo / 1 layer",
                "= 2 results"}},
        {"to",
            {"# Songs  ·  2", "Tomorrow's train / The platform hums", "Untitled song / we said goodbye to the summer",
                "# Live songs  ·  1", "Torn / A Cover Band", "# Demos  ·  2", "Tonight demo / 0 layers",
                "Untitled demo / 1 layer", "= 5 results"}},
        {"main hall", {"# Setlists  ·  1", "Friday show / Main Hall · Dec 13, 2026", "= 1 result"}},
        {"encore", {"# Setlists  ·  1", "Untitled setlist / 1 song", "= 1 result"}},
        {"record", {"# Actions  ·  2", "Record a song", "New demo", "= 2 results"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(lines(QString::fromUtf8(c.query)), c.lines);
    }
}

TEST_F(GlobalSearchTest, AQueryWithoutMatchesSaysSoQuotingItAsTyped)
{
    // The blanks around the word have to come back inside the quotation marks, so the message uses
    // the raw text and not a trimmed query.
    QTest::keyClicks(page->field(), QStringLiteral(" xyz "));
    settle();
    auto* body = page->findChild<QStackedWidget*>();
    EXPECT_EQ(body->currentWidget(), part(QStringLiteral("globalSearch.noMatch")));
    EXPECT_EQ(part<QLabel>(QStringLiteral("globalSearch.noMatchText"))->text(),
        QStringLiteral("Nothing matches “ xyz ” — try fewer words, or a tool name."));
    EXPECT_TRUE(part(QStringLiteral("globalSearch.clear"))->isVisible());
    QTest::mouseClick(part(QStringLiteral("globalSearch.clear")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(page->field()->text().isEmpty());
    // Clearing swaps the stack back to the result list, and the clear button hides again with the
    // empty field.
    EXPECT_EQ(body->currentWidget(), page->results());
    EXPECT_FALSE(part(QStringLiteral("globalSearch.clear"))->isVisible());
}

TEST_F(GlobalSearchTest, ElevenMatchesReadElevenResults)
{
    QList<Note> notes;
    for (int i = 0; i < 11; ++i) {
        Note note;
        note.title = QStringLiteral("Zephyr %1").arg(i);
        notes << note;
    }
    scope->noteStore.setRecords(notes);
    // The screen is already open on the old records, so the replaced ones are loaded through the
    // controller before the query is typed.
    await(scope->notesController.load());
    EXPECT_EQ(lines(QStringLiteral("zephyr")).last(), QStringLiteral("= 11 results"));
}

TEST_F(GlobalSearchTest, GigSubtitlesNameVenueAndDateOrCountTheRows)
{
    // Half past eleven at night must still read "Dec 13, 2026": the time of day does not appear.
    const auto date = LocalDateTime::fromFields({.year = 2026, .month = 12, .day = 13, .hour = 23, .minute = 30});
    // Venue and date come first, joined by a dot when both exist, and either one alone is enough
    // to leave out the count. A venue of blanks counts as none, so three items read "3 songs"; a
    // single item takes the singular.
    const struct {
        const char* venue;
        bool dated;
        int rows;
        const char* subtitle;
    } cases[] = {
        {"", false, 1, "1 song"},
        {"", false, 0, "0 songs"},
        {"   ", false, 3, "3 songs"},
        {"Main Hall", true, 2, "Main Hall · Dec 13, 2026"},
        {"", true, 2, "Dec 13, 2026"},
        {"The Anchor", false, 2, "The Anchor"},
    };
    for (const auto& c : cases) {
        Setlist setlist;
        setlist.venue = QString::fromUtf8(c.venue);
        if (c.dated)
            setlist.date = date;
        for (int i = 0; i < c.rows; ++i)
            setlist.items << SetlistItem{};
        EXPECT_EQ(gigSubtitle(setlist), QString::fromUtf8(c.subtitle)) << c.venue << c.rows;
    }
}

TEST_F(GlobalSearchTest, ClickingARowOpensItOverTheSearch)
{
    QTest::keyClicks(page->field(), QStringLiteral("friday"));
    settle();
    clickRow(QStringLiteral("Friday show"));
    EXPECT_EQ(nav->top()->name(), QStringLiteral("setlistPage"));
    EXPECT_EQ(opened.last(), QStringLiteral("setlistPage Friday show"));
    nav->pop();
    settle();
    EXPECT_EQ(page->field()->text(), QStringLiteral("friday")) << "back returns to the search with its query";

    page->field()->setText(QStringLiteral("gadget 3"));
    settle();
    clickRow(QStringLiteral("Gadget 3"));
    // The whole list is compared, so exactly one tool was opened, by its id and not its title.
    EXPECT_EQ(scope->tools.opened, QStringList{"tool3"});

    page->field()->setText(QStringLiteral("backup"));
    settle();
    clickRow(QStringLiteral("Settings"));
    EXPECT_EQ(opened.last(), QStringLiteral("settings"));
    // Three routes are the first one, the search and the settings page. The tool opened before
    // added none.
    EXPECT_EQ(nav->depth(), 3);
    nav->pop();

    page->field()->clear();
    settle();
    clickRow(QStringLiteral("New demo"));
    // The new demo's page does not have to be there after one settle(), so the test waits for its
    // route.
    waitUntil([&]() { return nav->top()->name() == QLatin1String("demoProject"); }, "the demo opens");
    const QList<PerformanceProject> written = scope->demoStore.records();
    // Two demos come from the fixture, the third was written by the action. The assertion also
    // guards the last() calls below.
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(opened.last(), QStringLiteral("demoProject ") + written.last().id);
    EXPECT_TRUE(written.last().title.isEmpty());
}

TEST_F(GlobalSearchTest, TheShellRoutesOpenTheirPagesOverTheCallersPage)
{
    registerShellRoutes(scope->appRoutes, *scope);
    // A page above the search plays the caller; each dialog has to close back to this very widget.
    QWidget* settingsPage = pushPage(QStringLiteral("settingsPage"));
    const qsizetype depth = nav->depth();

    scope->appRoutes.onboardingTour(settingsPage);
    settle();
    EXPECT_EQ(nav->depth(), depth + 1);
    EXPECT_EQ(nav->top()->name(), QStringLiteral("onboardingTour"));
    QTest::mouseClick(part(QStringLiteral("tour.skip")), Qt::LeftButton);
    settle();
    EXPECT_EQ(nav->top()->content(), settingsPage);

    scope->appRoutes.whatsNew(settingsPage);
    settle();
    EXPECT_EQ(nav->top()->name(), QStringLiteral("whatsNewDialog"));
    QTest::mouseClick(part(QStringLiteral("whatsNew.next")), Qt::LeftButton);
    settle();
    EXPECT_EQ(nav->top()->content(), settingsPage);

    // Unlike the two dialogs, this callback only returns the screen and the test pushes it
    // nowhere, so the test deletes it itself.
    QWidget* search = scope->appRoutes.globalSearch();
    EXPECT_NE(qobject_cast<GlobalSearchScreen*>(search), nullptr);
    delete search;
}
