// Renders the lyrics search page, the paste page and the history sheet into build/ui-review/ at
// 1280×720 in three looks, for people to look at.
#include "build_tree.h"
#include "features/lyrics/chord_highlight_controller.h"
#include "features/lyrics/screens/lyrics_view_screen.h"
#include "features/lyrics/screens/paste_lyrics_screen.h"
#include "features/lyrics/ui/lyrics_history_sheet.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/ui_theme.h"
#include "lyrics_test_scope.h"
#include "support/await.h"
#include "support/local_http_server.h"
#include "ui_fixture.h"
#include "support/review_looks.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// Each picture is taken from the live window, so a test brings a page into the wanted state, calls
// save() and then reset(). The checks here only make sure that a state was reached and its file
// written; how it looks is left to the reader of the pictures.
class LyricsScreensReviewTest : public UiTest
{
protected:
    // Unlike the other fixtures it loads no controller first; the test puts in its own data.
    LyricsScreensReviewTest() : scope(dir.path(), server.baseUrl(), clock)
    {
        qputenv("no_proxy", "127.0.0.1,localhost");
        window.resize(1280, 720);
        settle();
    }
    // Pages are popped while the scope still exists, and pending writes end before the folder is
    // removed.
    ~LyricsScreensReviewTest() override
    {
        navigator->popUntilFirst();
        settle();
        await(scope.setlistController.settleWrites());
        await(scope.notesController.settleWrites());
    }
    // The file name joins the picture's name and the look, so "paste-empty" gives
    // "lyrics-paste-empty-" plus the look and ".png". A later run writes over the same file. The
    // layout is settled first so that the grab does not catch a half-drawn page.
    void save(const QString& name, const char* look)
    {
        settle();
        const QString folder = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/lyrics-%1-%2.png").arg(name, QString::fromLatin1(look));
        ASSERT_TRUE(window.grab().save(file)) << file.toStdString();
        EXPECT_EQ(richLabels(&window), QStringList());
    }
    void push(QWidget* page, const QString& name)
    {
        navigator->pushRoute(new Route(RouteKind::page, page, name));
        settle();
    }
    // Returns when loading has ended or when the server is holding a request. Without the second
    // condition a held search would run into the 10 s limit, as it cannot end before its release.
    void search(const QString& text)
    {
        auto* field = window.findChild<QLineEdit*>(QStringLiteral("lyricsSearch.search.field"));
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !scope.lyricsController.loading() || server.heldCount() > 0; }, 10000));
        QTest::qWait(30);
    }
    // The looks share one scope, so search results and messages left over from one picture would
    // show up in the next. Clearing the search is what makes "search-empty" empty again in the
    // second look.
    void reset()
    {
        navigator->popUntilFirst();
        snackBars->hideCurrent();
        snackBars->hideCurrentBanner();
        scope.lyricsController.clearSearch();
        settle();
    }

    // The folder and server are built before the scope that takes its path and address from them.
    QTemporaryDir dir;
    LocalHttpServer server;
    LyricsTestScope scope;
};

TEST_F(LyricsScreensReviewTest, PicturesOfTheLyricsPages)
{
    // The same title and artist as the first search hit and as the sheet page further down, so
    // both are drawn for a song that is already on the Covers shelf.
    auto cover = std::make_shared<Song>();
    cover->category = SongCategory::covers;
    cover->title = QStringLiteral("Hallelujah Road");
    cover->artist = QStringLiteral("The Fakes");
    await(scope.setlistController.saveSong(cover));
    // The clock is moved before each snapshot so that the two versions in the history sheet are
    // days apart.
    clock.setNow(*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 9, .hour = 8, .minute = 30}));
    await(scope.history.snapshot(QStringLiteral("song-1"), QStringLiteral("First try\nof the verse\n\nand a chorus")));
    clock.setNow(*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 14, .hour = 21, .minute = 5}));
    await(scope.history.snapshot(QStringLiteral("song-1"),
                                 QStringLiteral("[G]Walking down the road\n[C]Rolling on the river\n[D]Home again\nMore")));
    // Saved chords decide how the lyrics page opens: this song comes up as a sheet, while "River
    // Song" has none and comes up as plain text.
    await(scope.lyricsController.saveChords(QStringLiteral("The Fakes"), QStringLiteral("Hallelujah Road"), QString(),
                                            QStringLiteral("[G]Walking down the [C]road\n[D]Rolling on the [G]river")));
    // Three hits that strain the card layout in different ways: an ordinary one, a very long title
    // with an empty album, and one in right-to-left script.
    const QByteArray hits = R"([{"trackName":"Hallelujah Road","artistName":"The Fakes","albumName":"Dust","plainLyrics":"a"},
        {"trackName":"River Song with a title long enough to need a second line on a narrow card, and then some more words","artistName":"Nobody","albumName":"","plainLyrics":"b"},
        {"trackName":"مرحبا","artistName":"فنان","albumName":"ألبوم","plainLyrics":"c"}])";

    for (const ReviewLook& look : kClassicAndNeonLooks) {
        SCOPED_TRACE(look.name);
        // Set before any page of this look is built; it stays in force until the next look
        // replaces it.
        UiTheme::instance().setTheme(reviewTheme(look));

        push(new LyricsSearchScreen(scope), QStringLiteral("lyricsSearch"));
        save(QStringLiteral("search-empty"), look.name);
        server.answer(QStringLiteral("/api/search"), 200, hits);
        search(QStringLiteral("road"));
        save(QStringLiteral("search-filled"), look.name);
        // The held request keeps the page in its loading state while the picture is taken. It is
        // released before the next answer is set up.
        server.hold(QStringLiteral("/api/search"), 200, "[]");
        search(QStringLiteral("slow"));
        save(QStringLiteral("search-busy"), look.name);
        server.release(0);
        // An error status, for the picture of a failed search. The 200 with an empty array further
        // down gives the one without matches.
        server.answer(QStringLiteral("/api/search"), 503, "{}");
        search(QStringLiteral("broken"));
        save(QStringLiteral("search-error"), look.name);
        server.answer(QStringLiteral("/api/search"), 200, "[]");
        search(QStringLiteral("nothing"));
        save(QStringLiteral("search-noMatches"), look.name);
        reset();

        auto* paste = new PasteLyricsScreen(scope);
        push(paste, QStringLiteral("pasteLyrics"));
        save(QStringLiteral("paste-empty"), look.name);
        window.findChild<QLineEdit*>(QStringLiteral("pasteLyrics.title.field"))->setText(QStringLiteral("Song"));
        window.findChild<QLineEdit*>(QStringLiteral("pasteLyrics.artist.field"))->setText(QStringLiteral("Artist"));
        paste->findChild<ChordHighlightController*>()->setText(
            QStringLiteral("[Am]Walking [F]down the road\n[C]Rolling [G]on the river"));
        save(QStringLiteral("paste-filled"), look.name);
        reset();

        // Not awaited yet, because the task ends only when the sheet closes and the picture needs
        // it open. reset() closes the sheet, and only then is the task awaited to its end.
        QCoro::Task<std::optional<QString>> sheet =
            showLyricsHistorySheet(firstPage, scope.history, QStringLiteral("song-1"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChild<LyricsHistorySheet*>() != nullptr; }, 5000));
        settle();
        // The click is left out if there is no such tile; the picture is taken either way.
        if (QWidget* tile = window.findChild<QWidget*>(QStringLiteral("lyricsHistory.tile.1")))
            QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(40, 10));
        save(QStringLiteral("history-filled"), look.name);
        reset();
        await(std::move(sheet));
        // No versions are stored under this id, so the call ends by itself and can be awaited
        // before the picture.
        await(showLyricsHistorySheet(firstPage, scope.history, QStringLiteral("no-such-song")));
        save(QStringLiteral("history-empty"), look.name);
        reset();

        const QString words = QStringLiteral("Walking down the road\nRolling on the river\n\nHome again, home again");
        push(new LyricsViewScreen(scope, QStringLiteral("Nobody"), QStringLiteral("River Song"), words),
             QStringLiteral("lyricsView"));
        save(QStringLiteral("view-plain"), look.name);
        reset();
        push(new LyricsViewScreen(scope, QStringLiteral("The Fakes"), QStringLiteral("Hallelujah Road"), words),
             QStringLiteral("lyricsView"));
        // One step up, so that the picture shows a transposed sheet with a reading other than
        // "Key".
        QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("lyricsView.transposeUp")), Qt::LeftButton);
        save(QStringLiteral("view-sheet"), look.name);
        QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("lyricsView.edit")), Qt::LeftButton);
        settle();
        save(QStringLiteral("view-editing"), look.name);
        // The added line makes the text differ from what was saved. Without it Cancel would leave
        // editing at once and there would be no discard question to draw.
        window.findChild<QPlainTextEdit*>(QStringLiteral("lyricsView.editor"))->appendPlainText(QStringLiteral("[Em]more"));
        QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("lyricsView.cancel")), Qt::LeftButton);
        settle();
        save(QStringLiteral("view-discard"), look.name);
        reset();
    }
}

} // namespace
