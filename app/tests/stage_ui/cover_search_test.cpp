/*
 * Runs the cover search screen against a local HTTP server and checks when requests go out and
 * what a tapped hit stores. A test sets the server's answer for /api/search, opens the screen
 * through the add-cover sheet, types, then moves time on with advance(). The reply takes its own
 * time, so results are read after waitForSearches(), not straight after advance(). Requests are
 * read from the server's log, added songs from the setlist controller. The last test saves
 * pictures of these states.
 */
#include "stage_view_fixture.h"

#include "features/setlist/screens/cover_search_screen.h"
#include "kit/ui/list_tile.h"
#include "support/local_http_server.h"

#include "build_tree.h"
#include "kit/theme/theme_controller.h"
#include "support/review_looks.h"

#include <QDir>

namespace {

// "[" alone has size 1, so the first object gets no comma and later ones do: two objects give
// [x,y], none gives [].
QByteArray hits(std::initializer_list<const char*> objects)
{
    QByteArray out = "[";
    for (const char* o : objects)
        out += QByteArray(out.size() > 1 ? "," : "") + o;
    return out + "]";
}

// In the raw string \r\n are JSON escapes, so the line ends appear once the reply is parsed. The
// tag line, two stamp forms and trailing spaces are there to be removed.
const char* kTimed = R"({"trackName":"Hello World","artistName":"Someone","albumName":"Dust",)"
                     R"("plainLyrics":"[ar:Someone]\r\n[00:12.34]Hello  \r\n[01:02]World"})";
const char* kRiver = R"({"trackName":"River Song","artistName":"Nobody","albumName":"","plainLyrics":"Rolling on"})";

// The server exists before the scope that is pointed at it.
struct ServerFirst
{
    LocalHttpServer server;
};

// Bases are built in the order listed, so server is ready when StageView is given its baseUrl(),
// and is destroyed after it. As a member of this class it would be built too late.
class CoverSearch : protected ServerFirst, public StageView
{
protected:
    CoverSearch() : StageView(server.baseUrl())
    {
        scope.appRoutes.addCover = [this](QWidget* context) { fireAndForget(showAddCoverSheet(context, scope)); };
    }
    CoverSearchScreen* openSearch()
    {
        scope.appRoutes.addCover(firstPage);
        settle();
        QTest::mouseClick(find(QStringLiteral("addCover.search")), Qt::LeftButton);
        settle();
        settle();
        return qobject_cast<CoverSearchScreen*>(navigator->top()->content());
    }
    void type(const QString& text)
    {
        auto* field = find<QLineEdit>(QStringLiteral("coverSearch.field"));
        field->clear();
        // One insert per character gives the screen a run of changes, as typing would, instead of
        // a single paste.
        for (const QChar c : text)
            field->insert(QString(c));
        settle();
    }
    int searches() const
    {
        int n = 0;
        for (const auto& r : server.received())
            n += r.target.startsWith("/api/search");
        return n;
    }
    // A request counts as soon as the server has it, while the reply may still be on its way,
    // hence the loading() check. More than n also passes, so an exact count needs its own check.
    bool waitForSearches(int n) { return waitUntil([&] { return searches() >= n && !scope.lyricsController->loading(); }); }
};

TEST_F(CoverSearch, SearchesOnce450MsAfterTheLastKeyAndAddsACleanCover)
{
    server.answer(QStringLiteral("/api/search"), 200, hits({kTimed, kRiver}));
    ASSERT_NE(openSearch(), nullptr);
    EXPECT_EQ(text(QStringLiteral("coverSearch.message")),
        QStringLiteral("Search any song to add it as a cover, lyrics included."));
    type(QStringLiteral("la la"));
    advance(449);
    EXPECT_EQ(searches(), 0);
    advance(1);
    ASSERT_TRUE(waitForSearches(1));
    settle();
    EXPECT_EQ(searches(), 1);
    EXPECT_EQ(find<ListTile>(QStringLiteral("coverSearch.hit.0"))->subtitle(), QStringLiteral("Someone · Dust"));
    EXPECT_EQ(find<ListTile>(QStringLiteral("coverSearch.hit.1"))->subtitle(), QStringLiteral("Nobody"));

    QTest::mouseClick(find(QStringLiteral("coverSearch.hit.0")), Qt::LeftButton);
    // Told once the write is done.
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    const auto cover = scope.setlistController->covers().first();
    EXPECT_EQ(cover->title, QStringLiteral("Hello World"));
    // The "[ar:Someone]" line goes as a whole, both stamps and the trailing spaces are cut, and
    // CRLF becomes a plain line feed.
    EXPECT_EQ(cover->lyrics, QStringLiteral("Hello\nWorld"));
    EXPECT_EQ(snackText(), QStringLiteral("Added “Hello World” to Covers"));
    // Now it reads as added and a second tap adds nothing.
    EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("coverSearch.hit.0.added")), nullptr);
    QTest::mouseClick(find(QStringLiteral("coverSearch.hit.0")), Qt::LeftButton);
    settle();
    // A second cover could still be waiting to be written, so the queue is drained before
    // counting.
    await(scope.setlistController->settleWrites());
    EXPECT_EQ(scope.setlistController->covers().size(), 1);
}

TEST_F(CoverSearch, LeavingBeforeTheDelaySendsNothingAndSubmitSearchesAtOnce)
{
    server.answer(QStringLiteral("/api/search"), 200, hits({kRiver}));
    openSearch();
    type(QStringLiteral("river"));
    advance(200);
    navigator->maybePop();
    settle();
    // With the 200 ms before leaving this goes well past 450, so a timer that outlived the page
    // would show as a request.
    advance(1000);
    EXPECT_EQ(searches(), 0);

    openSearch();
    type(QStringLiteral("river"));
    QTest::keyClick(find(QStringLiteral("coverSearch.field")), Qt::Key_Return);
    ASSERT_TRUE(waitForSearches(1));
    // Return must also end the running delay, or the same text would be searched again within this
    // second.
    advance(1000);
    EXPECT_EQ(searches(), 1);
}

TEST_F(CoverSearch, AFailedSearchOffersTryAgainAndAddsNothing)
{
    server.answer(QStringLiteral("/api/search"), 503, "{}");
    openSearch();
    type(QStringLiteral("river"));
    advance(450);
    ASSERT_TRUE(waitForSearches(1));
    settle();
    EXPECT_EQ(text(QStringLiteral("coverSearch.message")), QStringLiteral("Search failed. Please try again."));
    server.answer(QStringLiteral("/api/search"), 200, hits({kRiver}));
    find<QAbstractButton>(QStringLiteral("coverSearch.retry"))->click();
    // The count runs over the whole test: the failed search is 1, the retry makes 2.
    ASSERT_TRUE(waitForSearches(2));
    settle();
    EXPECT_NE(find(QStringLiteral("coverSearch.hit.0")), nullptr);
    EXPECT_TRUE(scope.setlistController->covers().isEmpty());
}

} // namespace

namespace {

TEST_F(CoverSearch, ReviewPictures)
{
    const QString dir = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
    QDir().mkpath(dir);
    auto snap = [&](const QString& name) {
        settle();
        ASSERT_TRUE(window.grab().save(dir + QStringLiteral("/setlist-") + name + QStringLiteral(".png")));
    };
    await(scope.setlistController->saveSong(std::make_shared<Song>(
        Song{.category = SongCategory::covers, .title = QStringLiteral("River Song"), .artist = QStringLiteral("Nobody")})));
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        SCOPED_TRACE(look.name);
        applyReviewLook(*scope.theme, look);
        const QString suffix = QLatin1Char('-') + QLatin1String(look.name);
        scope.appRoutes.addCover(firstPage);
        snap(QStringLiteral("addcover-open") + suffix);
        QTest::mouseClick(find(QStringLiteral("addCover.search")), Qt::LeftButton);
        settle();
        snap(QStringLiteral("coversearch-idle") + suffix);
        // A held reply keeps the busy state on screen for its picture until release(0) lets it go.
        server.hold(QStringLiteral("/api/search"), 200, hits({kTimed, kRiver}));
        type(QStringLiteral("river"));
        advance(450);
        ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
        snap(QStringLiteral("coversearch-busy") + suffix);
        server.release(0);
        ASSERT_TRUE(waitUntil([&] { return !scope.lyricsController->loading(); }));
        snap(QStringLiteral("coversearch-results") + suffix);
        server.answer(QStringLiteral("/api/search"), 503, "{}");
        type(QStringLiteral("rivers"));
        advance(450);
        ASSERT_TRUE(waitUntil([&] { return scope.lyricsController->error().has_value(); }));
        snap(QStringLiteral("coversearch-error") + suffix);
        navigator->popUntilFirst();
        settle();
    }
    // The theme is shared by the whole process, so the last look must not carry over into later
    // tests.
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
}

} // namespace
