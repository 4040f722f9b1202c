/*
 * Drives the page that shows one song's lyrics, through its real widgets, over real stores in a
 * temporary folder. The fixture loads the controllers, pushes pages on the navigator and finds
 * controls by object name; the tests then compare labels, navigator depth and the favourites file
 * on disk. Saving is asynchronous, so tests wait for the page to leave editing before they look at
 * the result. Time-outs of messages are reached by advancing the test clock, not by waiting.
 */
#include "features/lyrics/screens/lyrics_view_screen.h"

#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/button.h"
#include "features/lyrics/screens/lyrics_hit_list.h"
#include "features/lyrics/ui/chord_sheet.h"
#include "lyrics_test_scope.h"
#include "support/await.h"
#include "support/local_http_server.h"
#include "ui_fixture.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTest>

namespace {

// Two lines, so that the line spacing can be measured from one text block to the next.
const QString kLyrics = QStringLiteral("Walking down the road\nRolling on the river");

// Helpers that click or save are void because the fatal gtest assertions in them need that. Such
// an assertion ends only the helper, and the calling test runs on.
class LyricsViewTest : public UiTest
{
protected:
    LyricsViewTest() : scope(dir.path(), server.baseUrl(), clock)
    {
        // Keeps requests to the local server from being sent through a proxy set in the
        // environment.
        qputenv("no_proxy", "127.0.0.1,localhost");
        window.resize(1280, 720);
        // A failed load is swallowed so that it does not end the fixture's construction. The test
        // that needs a failure loads again and checks for it itself.
        try {
            await(scope.setlistController.load());
        } catch (const std::exception&) {
        }
        try {
            await(scope.lyricsController.load());
        } catch (const std::exception&) {
        }
        settle();
    }
    // The window and navigator belong to the base class and outlive the scope, so the pages that
    // refer to the scope are popped here first. Pending song writes are then awaited while the
    // temporary folder still exists.
    ~LyricsViewTest() override
    {
        navigator->popUntilFirst();
        settle();
        await(scope.setlistController.settleWrites());
    }

    // Opens the page directly, without a search, always with kLyrics as the plain text. It also
    // sets view, which saveChordsAs() relies on.
    LyricsViewScreen* open(const QString& artist = QStringLiteral("The Fakes"),
                           const QString& title = QStringLiteral("Hallelujah Road"))
    {
        view = new LyricsViewScreen(scope, artist, title, kLyrics);
        navigator->pushRoute(new Route(RouteKind::page, view, QStringLiteral("lyricsView")));
        settle();
        return view;
    }
    template<class T = QWidget>
    T* part(const QString& name) const { return window.findChild<T*>(name); }
    QString label(const QString& name) const
    {
        if (auto* b = part<Button>(name))
            return b->text();
        if (auto* l = part<QLabel>(name))
            return l->text();
        if (auto* t = part<QTextEdit>(name))
            return t->toPlainText();
        return QStringLiteral("<none>");
    }
    void click(const QString& name)
    {
        auto* w = part(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
        settle();
    }
    // An item view takes its mouse events on the viewport, and visualRect() is in viewport
    // coordinates, so the click is sent there and not to the list itself.
    void openFirstHit()
    {
        auto* hits = part<LyricsHitList>(QStringLiteral("lyricsSearch.hits"));
        ASSERT_NE(hits, nullptr);
        QTest::mouseClick(hits->viewport(), Qt::LeftButton, {}, hits->visualRect(hits->model()->index(0, 0)).center());
        settle();
    }
    QPlainTextEdit* editor() const { return part<QPlainTextEdit>(QStringLiteral("lyricsView.editor")); }
    // Reads the file afresh on each call. A missing file gives an empty array, and so does content
    // that is not a JSON array, so an empty result alone does not prove that there is no file.
    QJsonArray favouritesOnDisk() const
    {
        QFile f(dir.filePath(QStringLiteral("favourite_lyrics.json")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).array();
    }
    // Judged by the dialog's discard button being present anywhere in the window.
    bool dialogShown() const { return part(QStringLiteral("discardChords.discard")) != nullptr; }
    // Replaces the whole editor text and saves it. The save ends later, so it waits up to 10 s for
    // editing to stop; view must already point at the open page.
    void saveChordsAs(const QString& text)
    {
        click(QStringLiteral("lyricsView.edit"));
        ASSERT_NE(editor(), nullptr);
        editor()->setPlainText(text);
        click(QStringLiteral("lyricsView.save"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isEditing(); }, 10000));
        settle();
    }

    // The folder and the server come before the scope because the scope's constructor takes the
    // path and address from them. On destruction the scope goes first.
    QTemporaryDir dir;
    LocalHttpServer server;
    LyricsTestScope scope;
    LyricsViewScreen* view = nullptr;
};

TEST_F(LyricsViewTest, AHitOpensAndItsSavedChordsComeBackAsATransposableSheet)
{
    // In the raw string the \n stays as two characters, a JSON escape. Parsing turns it into a
    // line break, which makes the hit's text equal to kLyrics.
    server.answer(QStringLiteral("/api/search"),
                  200, R"([{"trackName":"Hallelujah Road","artistName":"The Fakes","plainLyrics":"Walking down the road\nRolling on the river"}])");
    auto* search = new LyricsSearchScreen(scope);
    navigator->pushRoute(new Route(RouteKind::page, search, QStringLiteral("lyricsSearch")));
    settle();
    auto* field = part<QLineEdit>(QStringLiteral("lyricsSearch.search.field"));
    QTest::keyClicks(field, QStringLiteral("road"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* hits = part<LyricsHitList>(QStringLiteral("lyricsSearch.hits"));
        return hits && hits->count() > 0;
    }, 10000));
    settle();
    openFirstHit();
    // The search page opened this one, not open(), so the pointer has to be looked up.
    view = part<LyricsViewScreen>(QStringLiteral("lyricsView"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(label(QStringLiteral("lyricsView.plain")), kLyrics);
    {
        // Plain lyrics read with lines 1.6 times the font's height apart.
        auto* plain = part<QTextEdit>(QStringLiteral("lyricsView.plain"));
        QTextDocument* doc = plain->document();
        const QRectF first = doc->documentLayout()->blockBoundingRect(doc->firstBlock());
        const QRectF second = doc->documentLayout()->blockBoundingRect(doc->firstBlock().next());
        EXPECT_NEAR(second.top() - first.top(), 1.6 * QFontMetricsF(plain->font()).height(), 1.0);
        EXPECT_GE(plain->height(), int(second.bottom())) << "the whole text shows, the page scrolls it";
    }
    EXPECT_EQ(label(QStringLiteral("lyricsView.edit")), "Add chords");
    EXPECT_TRUE(favouritesOnDisk().isEmpty()) << "opening writes nothing";

    click(QStringLiteral("lyricsView.edit"));
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->toPlainText(), kLyrics);
    // The cursor goes to the start so that the typed "[G]" lands before "Walking", the text
    // expected on disk below.
    editor()->moveCursor(QTextCursor::Start);
    QTest::keyClicks(editor(), QStringLiteral("[G]"));
    click(QStringLiteral("lyricsView.save"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isEditing(); }, 10000));
    settle();
    EXPECT_EQ(snackBars->current().text(), "Chords saved");
    ASSERT_EQ(favouritesOnDisk().size(), 1);
    EXPECT_EQ(favouritesOnDisk()[0].toObject().value(QStringLiteral("chordPro")).toString(), "[G]" + kLyrics);
    // The message closes by the test clock, so moving it 2000 ms on is enough.
    clock.advance(2000);
    settle();
    EXPECT_TRUE(snackBars->current().isClosed()) << "2 s";

    // Back to the hit and in again: the sheet and "Edit"; two steps up read "+2" and move the chords.
    navigator->maybePop();
    settle();
    openFirstHit();
    // The earlier pointer belonged to the page that was popped, so it is looked up again before
    // transpose() is called.
    view = part<LyricsViewScreen>(QStringLiteral("lyricsView"));
    ASSERT_NE(part(QStringLiteral("lyricsView.sheet")), nullptr);
    EXPECT_EQ(label(QStringLiteral("lyricsView.edit")), "Edit");
    EXPECT_EQ(label(QStringLiteral("lyricsView.transposeValue")), "Key");
    click(QStringLiteral("lyricsView.transposeUp"));
    click(QStringLiteral("lyricsView.transposeUp"));
    EXPECT_EQ(label(QStringLiteral("lyricsView.transposeValue")), "+2");
    EXPECT_EQ(view->transpose(), 2);
    // Still the one record from the save: transposing adds none.
    EXPECT_EQ(favouritesOnDisk().size(), 1);
}

// Thirteen steps go past the twelve semitones of an octave, so a value that wrapped round would
// read "+1" and not "+13". Clicking the reading returns it to "Key", and one step down from there
// gives "-1". The second save starts at that "-1" and has to bring the reading back to "Key".
TEST_F(LyricsViewTest, TransposingHasNoBoundsAndSavingResetsIt)
{
    open();
    saveChordsAs(QStringLiteral("[C]Once"));
    for (int i = 0; i < 13; ++i)
        click(QStringLiteral("lyricsView.transposeUp"));
    EXPECT_EQ(label(QStringLiteral("lyricsView.transposeValue")), "+13");
    click(QStringLiteral("lyricsView.transposeReading"));
    EXPECT_EQ(label(QStringLiteral("lyricsView.transposeValue")), "Key");
    click(QStringLiteral("lyricsView.transposeDown"));
    EXPECT_EQ(label(QStringLiteral("lyricsView.transposeValue")), "-1");
    saveChordsAs(QStringLiteral("[D]Twice"));
    EXPECT_EQ(label(QStringLiteral("lyricsView.transposeValue")), "Key");
}

// Only text with chord tokens brings up the sheet. Blank saved text counts as nothing saved, so
// editing starts from the plain lyrics, while saved words without chords are kept as the text to
// edit.
TEST_F(LyricsViewTest, WhatTheViewStartsFrom)
{
    struct Case {
        const char* name;
        std::optional<QString> saved; // chord text stored before opening
        // Also decides the button's label: "Edit" with a sheet, "Add chords" without.
        bool sheet;
        QString editFrom;
    };
    const Case cases[] = {
        {"nothing saved", std::nullopt, false, kLyrics},
        {"blank chord text", QStringLiteral("  \n "), false, kLyrics},
        {"a version without chord tokens", QStringLiteral("Walking, my own words"), false,
         QStringLiteral("Walking, my own words")},
        {"chords", QStringLiteral("[Am]Walking"), true, QStringLiteral("[Am]Walking")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one scope, so each gets its own title, "Song 1" to "Song 4". With a
        // shared title, chords saved by one case would turn up in the next.
        const QString title = QStringLiteral("Song %1").arg(++n);
        if (c.saved)
            await(scope.lyricsController.saveChords(QStringLiteral("A"), title, kLyrics, *c.saved));
        open(QStringLiteral("A"), title);
        EXPECT_EQ(part(QStringLiteral("lyricsView.sheet")) != nullptr, c.sheet);
        EXPECT_EQ(label(QStringLiteral("lyricsView.edit")), c.sheet ? "Edit" : "Add chords");
        click(QStringLiteral("lyricsView.edit"));
        ASSERT_NE(editor(), nullptr);
        EXPECT_EQ(editor()->toPlainText(), c.editFrom);
        // Unchanged: Cancel leaves at once.
        click(QStringLiteral("lyricsView.cancel"));
        EXPECT_FALSE(view->isEditing());
        EXPECT_FALSE(dialogShown());
        // Each case starts again from the first page.
        navigator->popUntilFirst();
        settle();
    }
}

// Cancel and back both lead to the same question once the text has changed. Keeping returns to the
// editor; discarding ends editing but stays on the page, so a second back is needed to leave it.
TEST_F(LyricsViewTest, LeavingChangedChordsAsksFirst)
{
    open();
    click(QStringLiteral("lyricsView.edit"));
    QTest::keyClicks(editor(), QStringLiteral("[G]"));
    click(QStringLiteral("lyricsView.cancel"));
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(label(QStringLiteral("discardChords.title")), "Discard chord edits?");
    EXPECT_EQ(label(QStringLiteral("discardChords.message")), "Your changes haven’t been saved.");
    click(QStringLiteral("discardChords.keep"));
    EXPECT_TRUE(view->isEditing());

    // Back while editing (Esc, the back button: a back request) goes through the same question.
    navigator->maybePop();
    settle();
    ASSERT_TRUE(dialogShown());
    // First page, lyrics page and dialog make three. After the discard the dialog is gone and two
    // are left.
    EXPECT_EQ(navigator->depth(), 3);
    click(QStringLiteral("discardChords.discard"));
    EXPECT_FALSE(view->isEditing());
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_TRUE(favouritesOnDisk().isEmpty());
    navigator->maybePop();
    settle();
    EXPECT_EQ(navigator->depth(), 1) << "back from viewing leaves";
}

// Chords saved under " the fakes " and "HALLELUJAH ROAD" are found again for "The Fakes" and
// "Hallelujah Road", so the lookup ignores case and outer spaces. The cover takes its title and
// artist from the page it was added on, not from the spelling used at the save.
TEST_F(LyricsViewTest, AddingToTheCoversOnceCarriesTheChordText)
{
    open(QStringLiteral(" the fakes "), QStringLiteral("HALLELUJAH ROAD"));
    saveChordsAs(QStringLiteral("[G]Walking"));
    navigator->popUntilFirst();
    settle();
    open();
    EXPECT_EQ(label(QStringLiteral("lyricsView.covers")), "Add to covers");
    click(QStringLiteral("lyricsView.covers"));
    // Adding ends asynchronously, so the test waits for the message before it reads the label and
    // the shelf.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return snackBars->current().text() == "Added “Hallelujah Road” to Covers in Songs"; }, 10000));
    settle();
    EXPECT_EQ(label(QStringLiteral("lyricsView.covers")), "In covers");
    ASSERT_EQ(scope.setlistController.covers().size(), 1);
    const auto song = scope.setlistController.covers().first();
    EXPECT_EQ(song->title, "Hallelujah Road");
    EXPECT_EQ(song->artist, "The Fakes");
    EXPECT_EQ(song->lyrics, "[G]Walking");
    // A second click only reports that the song is there; the shelf still holds one.
    click(QStringLiteral("lyricsView.covers"));
    settle();
    EXPECT_EQ(snackBars->current().text(), "Already on your Covers shelf in Songs.");
    EXPECT_EQ(scope.setlistController.covers().size(), 1);
}

TEST_F(LyricsViewTest, TheCoversControlTurnsCompactOnNarrowPages)
{
    open();
    // The switch lies between 379 and 380 pixels of window width. Going from narrow to wide also
    // checks that the full control comes back.
    for (const auto& [width, compact] : {std::pair{379, true}, std::pair{380, false}}) {
        window.resize(width, 720);
        settle();
        // Looked up again after each resize, since the compact and the full control are of
        // different classes under one name. The cast gives null for the compact one.
        auto* control = part<QAbstractButton>(QStringLiteral("lyricsView.covers"));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(qobject_cast<Button*>(control) == nullptr, compact) << width;
    }
}

} // namespace

TEST_F(LyricsViewTest, AnUnreadableFavouritesFileShowsThePlainLyricsAndLosesNothing)
{
    const QByteArray garbage = "{ not a list of favourites";
    {
        // The fixture has already loaded an empty folder, so the bad content is written now and a
        // second load has to meet it. The inner block closes the file first, which flushes it to
        // disk.
        QFile f(dir.filePath(QStringLiteral("favourite_lyrics.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    bool loadFailed = false;
    try {
        await(scope.lyricsController.load());
    } catch (const std::exception&) {
        loadFailed = true;
    }
    EXPECT_TRUE(loadFailed);
    open();
    EXPECT_EQ(label(QStringLiteral("lyricsView.plain")), kLyrics);
    click(QStringLiteral("lyricsView.edit"));
    ASSERT_NE(editor(), nullptr);
    editor()->setPlainText(QStringLiteral("[G]") + kLyrics);
    click(QStringLiteral("lyricsView.save"));
    settle();
    // The save fails: the page keeps the text in the editor and claims nothing.
    EXPECT_TRUE(view->isEditing());
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("[G]") + kLyrics);
    // No "Chords saved" message may be showing.
    EXPECT_TRUE(snackBars->current().isClosed());
    QFile f(dir.filePath(QStringLiteral("favourite_lyrics.json")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), garbage) << "a file that was not read is never overwritten";
}
