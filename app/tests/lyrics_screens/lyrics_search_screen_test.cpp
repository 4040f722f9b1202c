/*
 * Drives the lyrics search screen against a local HTTP server, from typed keys to the request
 * sent, the hits or message shown, and the lyrics opened. Typing starts a delay on the fixture's
 * clock, which tests advance by hand, while requests and answers travel in real time; so a test
 * first advances the clock or presses Return, then waits for idle(), then settles the widgets
 * before looking. Search state lives in the scope's controller and outlasts a screen, so a
 * reopened screen shows the previous hits. Widgets are found by object name across the whole
 * window, so tests close one search page before opening the next.
 */
#include "features/lyrics/screens/lyrics_search_screen.h"

#include "core/backend_options.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/tool_lookup.h"
#include "core/preferences.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/ui_theme.h"
#include "data/audio_storage.h"
#include "data/image_storage.h"
#include "data/lyrics_history.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/lyrics/lyrics_controller.h"
#include "features/lyrics/screens/lyrics_scope.h"
#include "features/notes/notes_controller.h"
#include "features/setlist/setlist_controller.h"
#include "features/tools/screens/tool_registry_lookup.h"
#include "services/lyrics_api.h"
#include "features/lyrics/screens/lyrics_hit_list.h"
#include "support/await.h"
#include "support/local_http_server.h"
#include "ui_fixture.h"
#include "lyrics_test_scope.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAccessible>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolTip>

namespace {

// Joins the objects into a JSON array. The buffer starts as "[" with size 1, so the comma is left
// out before the first object and added before later ones: two objects give [a,b].
QByteArray hits(std::initializer_list<const char*> objects)
{
    QByteArray out = "[";
    for (const char* o : objects)
        out += QByteArray(out.size() > 1 ? "," : "") + o;
    return out + "]";
}

const char* kRoad = R"({"trackName":"Hallelujah Road","artistName":"The Fakes","albumName":"Dust","plainLyrics":"Walking down\nthe road"})";
// The empty album must leave the subtitle as just "Nobody", with no separator after it.
const char* kRiver = R"({"trackName":"River Song","artistName":"Nobody","albumName":"","plainLyrics":"Rolling on"})";
// Has no trackName, so the card falls back to "Unknown title".
const char* kNoTitle = R"({"artistName":"Anon","plainLyrics":"la la la"})";
// The lyrics are white space only, which counts as having none: the hit is dropped from the
// results.
const char* kBlank = R"({"trackName":"Silent","artistName":"Mime","plainLyrics":"  \n "})";

class LyricsSearchTest : public UiTest
{
protected:
    LyricsSearchTest() : scope(dir.path(), server.baseUrl(), clock)
    {
        // Keeps requests to the local server from being sent through a proxy configured on the
        // machine.
        qputenv("no_proxy", "127.0.0.1,localhost");
        window.resize(1280, 720);
        settle();
    }
    // Screens are closed first, while the scope they use still exists; then pending writes finish
    // before the temporary folder is removed.
    ~LyricsSearchTest() override
    {
        navigator->popUntilFirst();
        settle();
        await(scope.setlistController.settleWrites());
    }

    // Can be called again after a pop; screen then points at the newest page.
    void open()
    {
        screen = new LyricsSearchScreen(scope);
        navigator->pushRoute(new Route(RouteKind::page, screen, QStringLiteral("lyricsSearch")));
        settle();
    }
    QLineEdit* field() const { return window.findChild<QLineEdit*>(QStringLiteral("lyricsSearch.search.field")); }
    void type(const QString& text) { QTest::keyClicks(field(), text); }
    template<class T = QWidget>
    T* part(const QString& name) const { return window.findChild<T*>(name); }
    QString text(const QString& name) const
    {
        auto* label = part<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    QString messageTitle() const { return text(QStringLiteral("lyricsSearch.message.title")); }
    // Waits for the latest search to end.
    bool idle()
    {
        // Looks only at the controller's loading flag. A search still waiting out the typing delay
        // does not count, so this returns true at once unless Return was pressed or the clock was
        // advanced first.
        return QTest::qWaitFor([&] { return !scope.lyricsController.loading(); }, 10000);
    }
    // Requests as "METHOD target" in the order received, with the query still encoded: "la la"
    // appears as q=la+la.
    QStringList targets() const
    {
        QStringList out;
        for (const auto& r : server.received())
            out << QString::fromLatin1(r.method + ' ' + r.target);
        return out;
    }
    LyricsHitList* hitList() const
    {
        auto* list = part<LyricsHitList>(QStringLiteral("lyricsSearch.hits"));
        // A list that exists but is hidden, as when a message takes its place, counts as no list;
        // cardTitles() then comes back empty.
        return list && list->isVisible() ? list : nullptr;
    }
    // Each shown hit as "title | subtitle", with " ✓" when it carries the check.
    QStringList cardTitles() const
    {
        QStringList out;
        LyricsHitList* list = hitList();
        for (int i = 0; list && i < list->model()->rowCount(); ++i) {
            const QModelIndex hit = list->model()->index(i, 0);
            out << hit.data().toString() + QStringLiteral(" | ") + hit.data(LyricsHitList::subtitleRole).toString()
                       + (hit.data(LyricsHitList::inCoversRole).toBool() ? " ✓" : "");
        }
        return out;
    }
    // Return searches without the typing delay. The text is added to whatever the field already
    // holds, and a failed wait ends only this helper, not the calling test.
    void searchFor(const QString& text)
    {
        type(text);
        QTest::keyClick(field(), Qt::Key_Return);
        ASSERT_TRUE(idle());
        settle();
    }
    // The lyrics of the hit that opened, or "<none>".
    QString openedLyrics() const
    {
        auto* plain = part<QTextEdit>(QStringLiteral("lyricsView.plain"));
        return plain ? plain->toPlainText() : QStringLiteral("<none>");
    }

    // The order matters: the scope is built from the folder's path and the server's address, so
    // both must be constructed before it, and they are destroyed after it.
    QTemporaryDir dir;
    LocalHttpServer server;
    LyricsTestScope scope;
    LyricsSearchScreen* screen = nullptr;
};

TEST_F(LyricsSearchTest, TheToolRegistryOpensItUnderTheToolsTitle)
{
    QCoro::Task<> opening = scope.tools.openTool(firstPage, QStringLiteral("lyrics"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return part(QStringLiteral("lyricsSearch")) != nullptr; }, 5000));
    settle();
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(text(QStringLiteral("toolHeader.title")), "Lyrics");
    EXPECT_EQ(text(QStringLiteral("toolHeader.subtitle")), "Find lyrics, add chords, transpose");
    EXPECT_EQ(field()->placeholderText(), "Search song or artist…");
    // The task from openTool is awaited only after the pop, as it lasts as long as the tool's page
    // is open.
    navigator->pop();
    await(std::move(opening));
}

TEST_F(LyricsSearchTest, TypingSearchesOnce450msAfterTheLastKey)
{
    server.answer(QStringLiteral("/api/search"), 200, hits({kRoad}));
    open();
    EXPECT_EQ(messageTitle(), "Find any song");
    EXPECT_FALSE(part(QStringLiteral("lyricsSearch.clear"))->isVisible());
    type(QStringLiteral("la"));
    clock.advance(300);
    type(QStringLiteral(" la"));
    EXPECT_TRUE(part(QStringLiteral("lyricsSearch.clear"))->isVisible());
    // The second burst restarts the delay. By now 300 + 449 = 749 ms have passed since the first
    // keys, well over 450, yet nothing may have been sent, because the last key is only 449 ms
    // old.
    clock.advance(449);
    settle();
    EXPECT_TRUE(targets().isEmpty());
    clock.advance(1);
    ASSERT_TRUE(idle());
    settle();
    EXPECT_EQ(targets(), QStringList{"GET /api/search?q=la+la"});
    EXPECT_EQ(server.received().value(0).userAgent, "Melvarra (songwriting app)");
    EXPECT_EQ(cardTitles(), QStringList{"Hallelujah Road | The Fakes · Dust"});

    // Enter searches at once and nothing follows; deleting to empty idles again.
    type(QStringLiteral("x"));
    QTest::keyClick(field(), Qt::Key_Return);
    ASSERT_TRUE(idle());
    // The "x" also started a typing delay. Going well past 450 ms shows that Return cancelled it,
    // as the count stays at two requests.
    clock.advance(1000);
    settle();
    EXPECT_EQ(targets().size(), 2);
    EXPECT_EQ(targets().value(1), "GET /api/search?q=la+lax");
    field()->selectAll();
    QTest::keyClick(field(), Qt::Key_Backspace);
    // Emptying the field goes through the typing delay too, so it has to run out before the result
    // is checked.
    clock.advance(450);
    ASSERT_TRUE(idle());
    settle();
    EXPECT_EQ(messageTitle(), "Find any song");
    EXPECT_EQ(targets().size(), 2) << "a blank query asks nothing";
}

TEST_F(LyricsSearchTest, ClearingOrLeavingDropsThePendingSearch)
{
    server.answer(QStringLiteral("/api/search"), 200, hits({kRoad}));
    open();
    type(QStringLiteral("road"));
    QTest::keyClick(field(), Qt::Key_Return);
    ASSERT_TRUE(idle());
    settle();
    // Leaves a search waiting in its delay. The clear button must drop it, so the later 1000 ms
    // add no request to the one already made.
    type(QStringLiteral("s"));
    QTest::mouseClick(part<QAbstractButton>(QStringLiteral("lyricsSearch.clear")), Qt::LeftButton);
    settle();
    EXPECT_EQ(field()->text(), "");
    EXPECT_EQ(messageTitle(), "Find any song");
    EXPECT_FALSE(part(QStringLiteral("lyricsSearch.clear"))->isVisible());
    clock.advance(1000);
    settle();
    EXPECT_EQ(targets().size(), 1);

    type(QStringLiteral("gone"));
    // Here the page goes away with a search still pending; the count must stay at one after the
    // delay would have ended.
    navigator->pop();
    settle();
    clock.advance(1000);
    settle();
    EXPECT_EQ(targets().size(), 1);
}

TEST_F(LyricsSearchTest, TheResultAreaShowsWhatTheLatestSearchCameTo)
{
    open();
    // Busy while the answer is held.
    server.hold(QStringLiteral("/api/search"), 200, hits({kRiver}));
    type(QStringLiteral("first"));
    QTest::keyClick(field(), Qt::Key_Return);
    // The first request must have reached the server before the second is typed. That fixes the
    // indexes used below: 0 is the older request, 1 the newer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount() == 1; }, 10000));
    settle();
    EXPECT_EQ(text(QStringLiteral("lyricsSearch.busy.text")),
              "Searching the community lyrics library —\nit can take a few seconds when it's busy.");

    // A second search overtakes it: only its hits show, and busy lasts until it answers.
    server.hold(QStringLiteral("/api/search"), 200, hits({kRoad, kNoTitle}));
    type(QStringLiteral("2"));
    QTest::keyClick(field(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount() == 2; }, 10000));
    // The answers go out in reverse. The newer one ends the busy state, and the older one,
    // arriving late, must not replace its hits with River Song.
    server.release(1);
    ASSERT_TRUE(idle());
    server.release(0);
    // Gives the late answer real time to arrive; without the wait the check could pass before it
    // came in.
    QTest::qWait(50);
    settle();
    EXPECT_EQ(cardTitles(), (QStringList{"Hallelujah Road | The Fakes · Dust", "Unknown title | Anon"}));

    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString title;
        QString icon;
    };
    const QString failed = QStringLiteral("Search failed. Please try again.");
    // A failed request and an answer that cannot be read share one message, while a valid answer
    // with no usable hits is reported as no matches.
    const Case cases[] = {
        {"a 503", [&] { server.answer(QStringLiteral("/api/search"), 503, "{}"); }, failed, "cloud_off"},
        {"an answer that is no list of hits", [&] { server.answer(QStringLiteral("/api/search"), 200, "<html>"); },
         failed, "cloud_off"},
        {"hits without lyrics only", [&] { server.answer(QStringLiteral("/api/search"), 200, hits({kBlank})); },
         QStringLiteral("No matches"), "search_off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Each round adds a letter, so the query differs every time: first2x, first2xx, first2xxx.
        type(QStringLiteral("x"));
        QTest::keyClick(field(), Qt::Key_Return);
        ASSERT_TRUE(idle());
        settle();
        EXPECT_EQ(messageTitle(), c.title);
        EXPECT_NE(part(QStringLiteral("lyricsSearch.message.icon.") + c.icon), nullptr);
        EXPECT_TRUE(cardTitles().isEmpty());
    }
    // Belongs to the last case, whose "No matches" message is still on screen.
    EXPECT_EQ(text(QStringLiteral("lyricsSearch.message.subtitle")), "Try a different spelling or add the artist’s name.");
}

TEST_F(LyricsSearchTest, HitsAlreadyAmongTheCoversCarryTheCheck)
{
    auto cover = std::make_shared<Song>();
    // Upper case and outer spaces differ from the hit on purpose; the check must still find it.
    cover->title = QStringLiteral("HALLELUJAH ROAD");
    cover->artist = QStringLiteral(" the fakes ");
    cover->category = SongCategory::covers;
    await(scope.setlistController.saveSong(cover));
    server.answer(QStringLiteral("/api/search"), 200, hits({kRiver, kRoad}));
    open();
    type(QStringLiteral("road"));
    QTest::keyClick(field(), Qt::Key_Return);
    ASSERT_TRUE(idle());
    settle();
    EXPECT_EQ(cardTitles(), (QStringList{"River Song | Nobody", "Hallelujah Road | The Fakes · Dust ✓"}));
    {
        // The check paints in the primary colour where the other hit has its chevron, names
        // itself on hover and is read out with the hit.
        LyricsHitList* list = hitList();
        ASSERT_NE(list, nullptr);
        // Rows and pixels are compared in viewport coordinates, which match the image's pixels at
        // a device pixel ratio of 1.
        const QImage painted = list->viewport()->grab().toImage();
        // One pixel close to the primary colour is enough. The three channel differences are added
        // up and must stay under 24, so 8 + 8 + 7 matches and 8 + 8 + 8 does not; this allows for
        // slight blending at the edges of the mark.
        const auto showsPrimary = [&](int row) {
            const QRect mark = list->markRect(row);
            const QColor primary = uiColours().primary;
            for (int y = mark.top(); y <= mark.bottom(); ++y)
                for (int x = mark.left(); x <= mark.right(); ++x) {
                    const QColor c = painted.pixelColor(x, y);
                    if (std::abs(c.red() - primary.red()) + std::abs(c.green() - primary.green())
                            + std::abs(c.blue() - primary.blue()) < 24)
                        return true;
                }
            return false;
        };
        EXPECT_FALSE(showsPrimary(0));
        EXPECT_TRUE(showsPrimary(1));
        const auto tipAt = [&](const QPoint& at) {
            // The tooltip event is sent straight to the viewport, so there is no hover delay to
            // wait for.
            QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(list->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // The unmarked hit is asked first: tipAt reads whichever tooltip is visible, and one shown
        // for the marked hit could still be up.
        EXPECT_EQ(tipAt(list->markRect(0).center()), "");
        EXPECT_EQ(tipAt(list->markRect(1).center()), "Already in your Covers");
        QToolTip::hideText();
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(list);
        ASSERT_NE(read, nullptr);
        QStringList heard;
        for (int i = 0; i < read->childCount(); ++i)
            heard << read->child(i)->text(QAccessible::Name) + QStringLiteral(" / ")
                         + read->child(i)->text(QAccessible::Description);
        EXPECT_EQ(heard, (QStringList{"River Song / Nobody", "Hallelujah Road / The Fakes · Dust. Already in your Covers"}));
    }

    // A cover added elsewhere marks its hit at once; reopening shows the last state, field empty.
    auto river = std::make_shared<Song>();
    river->title = QStringLiteral("River Song");
    river->artist = QStringLiteral("Nobody");
    river->category = SongCategory::covers;
    // No search follows this save; the check must appear on the hits already listed.
    await(scope.setlistController.saveSong(river));
    settle();
    EXPECT_EQ(cardTitles(), (QStringList{"River Song | Nobody ✓", "Hallelujah Road | The Fakes · Dust ✓"}));
    navigator->pop();
    settle();
    // A new screen on the same scope: the two hits come from the controller's last result, not
    // from a new search.
    open();
    EXPECT_EQ(field()->text(), "");
    EXPECT_EQ(cardTitles().size(), 2);
    EXPECT_EQ(richLabels(screen), QStringList{});
}

TEST_F(LyricsSearchTest, AHitOpensOnAClickOrFromTheKeyboard)
{
    server.answer(QStringLiteral("/api/search"), 200, hits({kRiver, kRoad}));
    struct Case {
        const char* name;
        std::function<void()> act;
        QString lyrics;
    };
    // Reads the focus widget at each press, so a key after Tab goes to whatever Tab moved to. A
    // single Tab must lead from the field to the list, with the first hit ready to open.
    const auto press = [&](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
    const Case cases[] = {
        {"a click on the second",
         [&] {
             LyricsHitList* list = hitList();
             const QRect second = list->visualRect(list->model()->index(1, 0));
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
         },
         QStringLiteral("Walking down\nthe road")},
        {"Tab from the field, then Enter", [&] { press(Qt::Key_Tab); press(Qt::Key_Return); }, QStringLiteral("Rolling on")},
        {"Tab, Down, then Space",
         [&] {
             press(Qt::Key_Tab);
             press(Qt::Key_Down);
             press(Qt::Key_Space);
         },
         QStringLiteral("Walking down\nthe road")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        // Focus can only be given and read through QApplication while the window is active, and
        // the keyboard cases depend on it.
        QApplication::setActiveWindow(&window);
        field()->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), field());
        searchFor(QStringLiteral("road"));
        // The click case dereferences hitList(), so a missing list has to stop the test here.
        ASSERT_NE(hitList(), nullptr);
        c.act();
        settle();
        EXPECT_EQ(openedLyrics(), c.lyrics);
        // Closes the lyrics view and the search page beneath it, so the next round starts with a
        // fresh, empty field.
        navigator->popUntilFirst();
        settle();
    }

    // A press that slides off its hit opens nothing.
    open();
    LyricsHitList* list = hitList();
    ASSERT_NE(list, nullptr);
    const QRect first = list->visualRect(list->model()->index(0, 0));
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, first.center());
    // Press and release land on different rows, so neither the first nor the second hit may open.
    QTest::mouseMove(list->viewport(), second.center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, second.center());
    settle();
    EXPECT_EQ(openedLyrics(), "<none>");
}

TEST_F(LyricsSearchTest, LongNamesWrapTheirCardsOverAtMostTwoLines)
{
    // Needs about four lines at this width, while the next title needs two. Capped at two lines,
    // both cards have the same text height.
    const char* longer = R"({"trackName":"A title long enough to need a second line on a narrow card and then some more words to reach a third and a fourth line","artistName":"Anon","plainLyrics":"x"})";
    const char* twoLines = R"({"trackName":"A title that runs onto a second line","artistName":"Anon","plainLyrics":"x"})";
    server.answer(QStringLiteral("/api/search"), 200, hits({longer, twoLines, kRiver}));
    window.resize(420, 720);
    open();
    searchFor(QStringLiteral("long"));
    LyricsHitList* list = hitList();
    ASSERT_NE(list, nullptr);
    const auto rect = [&](int row) { return list->visualRect(list->model()->index(row, 0)); };
    EXPECT_GT(rect(1).height(), rect(2).height());
    // The first row is taller by the 4 px of top margin alone; a third line of text would make the
    // difference larger.
    EXPECT_EQ(rect(0).height(), rect(1).height() + 4) << "cut at two lines; the first card also holds the top margin";
    EXPECT_LT(rect(0).bottom(), rect(1).top());
    EXPECT_LT(rect(1).bottom(), rect(2).top());
}

TEST_F(LyricsSearchTest, AServiceOutOfReachOrSilentHasItsOwnMessage)
{
    SilentServer silent;
    struct Case {
        const char* name;
        QString base;
        qint64 wait;
        QString title;
    };
    // The closed port fails without the clock moving. The silent server needs 30000 ms on the
    // fixture's clock, so the time limit is reached without a real half-minute wait.
    const Case cases[] = {
        {"closed port", closedPortUrl(), 0, QStringLiteral("Couldn’t reach the lyrics service. Check your connection.")},
        {"no answer in 30 s", silent.baseUrl(), 30000,
         QStringLiteral("The lyrics service is slow right now. Try again in a moment.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a scope of its own with a different service address. The screen uses it,
        // so the page is popped and settled before the loop body ends and destroys it.
        LyricsTestScope other(dir.path(), c.base, clock);
        navigator->pushRoute(new Route(RouteKind::page, new LyricsSearchScreen(other), QStringLiteral("lyricsSearch")));
        settle();
        type(QStringLiteral("anything"));
        QTest::keyClick(field(), Qt::Key_Return);
        // Lets the request start in real time before the clock jumps, so that its time limit is
        // already running when the 30 seconds pass.
        QTest::qWait(100);
        clock.advance(c.wait);
        // Waits on this case's controller; idle() watches the fixture's own scope, which is not
        // searching here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !other.lyricsController.loading(); }, 10000));
        settle();
        EXPECT_EQ(messageTitle(), c.title);
        EXPECT_NE(part(QStringLiteral("lyricsSearch.message.icon.cloud_off")), nullptr);
        navigator->pop();
        settle();
    }
}

} // namespace
