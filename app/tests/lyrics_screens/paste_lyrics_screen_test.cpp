/*
 * Tests the page where a user pastes lyrics and saves them as a song of their own or as a cover.
 * Text goes in through the page's ChordHighlightController, the banner's button converts chord
 * lines into inline chords, and one of two save buttons stores the result. A song ends up in the
 * notes controller and a cover in the setlist controller, so tests check both to see that only the
 * right one grew. A successful save closes the page, which the fixture reads from the navigator's
 * depth.
 */
#include "features/lyrics/screens/paste_lyrics_screen.h"

#include "features/lyrics/chord_highlight_controller.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "lyrics_test_scope.h"
#include "support/await.h"
#include "ui_fixture.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A heading with artist and quoted title, a key line, then chord lines above lyric lines. Columns
// matter: F stands at column 8 of its line, and column 8 of "Walking down the road" is the d of
// "down", so converting gives "[Am]Walking [F]down the road".
const QString kSheet = QStringLiteral(
    "Artist - \"Song\"\nKey: Am\nAm      F\nWalking down the road\nC       G\nRolling on the river");

class PasteLyricsTest : public UiTest
{
protected:
    // No test in this fixture runs a search, so no server is started for the address.
    PasteLyricsTest() : scope(dir.path(), QStringLiteral("http://127.0.0.1:9"), clock)
    {
        window.resize(1280, 720);
        try {
            await(scope.notesController.load());
        } catch (const std::exception&) {
        }
        try {
            await(scope.setlistController.load());
        } catch (const std::exception&) {
        }
    }
    // Pages go before the scope they refer to. Both controllers are then awaited, because a save
    // may have written through either one.
    ~PasteLyricsTest() override
    {
        navigator->popUntilFirst();
        settle();
        await(scope.setlistController.settleWrites());
        await(scope.notesController.settleWrites());
    }

    void open()
    {
        screen = new PasteLyricsScreen(scope);
        navigator->pushRoute(new Route(RouteKind::page, screen, QStringLiteral("pasteLyrics")));
        settle();
    }
    // Builds the full object name from the short one: "title" becomes "pasteLyrics.title.field".
    QLineEdit* edit(const char* name) const
    {
        return window.findChild<QLineEdit*>(QStringLiteral("pasteLyrics.%1.field").arg(QLatin1String(name)));
    }
    // Dereferences at once, so screen must point at a page that is still open.
    ChordHighlightController& lyrics() const { return *screen->findChild<ChordHighlightController*>(); }
    // Replaces the whole text through the controller, without the clipboard.
    void paste(const QString& text)
    {
        lyrics().setText(text);
        settle();
    }
    void click(const QString& name)
    {
        auto* b = window.findChild<QAbstractButton*>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    // The banner's button must be there, so the text pasted before has to be one that the page
    // offers to convert.
    void convert() { click(QStringLiteral("lyricsEditor.bannerConvert")); }
    // The records of a store file, as written.
    [[maybe_unused]] QJsonArray stored(const char* file) const
    {
        QFile f(dir.filePath(QLatin1String(file)));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        return doc.isArray() ? doc.array() : doc.object().value(QStringLiteral("notes")).toArray();
    }
    // Depth 1 means that only the first page is left.
    bool closed() const { return navigator->depth() == 1; }
    bool waitClosed() { return QTest::qWaitFor([&] { return closed(); }, 10000); }

    QTemporaryDir dir;
    LyricsTestScope scope;
    PasteLyricsScreen* screen = nullptr;
};

// The heading fills the title and artist, and the song keeps the full key "Am". Nothing may reach
// the Covers shelf.
TEST_F(PasteLyricsTest, AConvertedSheetBecomesASongWithItsTitleAndKey)
{
    open();
    paste(kSheet);
    convert();
    EXPECT_EQ(edit("title")->text(), "Song");
    EXPECT_EQ(edit("artist")->text(), "Artist");
    click(QStringLiteral("pasteLyrics.saveSong"));
    ASSERT_TRUE(waitClosed());
    EXPECT_EQ(snackBars->current().text(), "Saved to your songs");
    const auto notes = scope.notesController.notes();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0]->title, "Song");
    EXPECT_EQ(notes[0]->key, "Am");
    EXPECT_EQ(notes[0]->lyrics, "[Am]Walking [F]down the road\n[C]Rolling [G]on the river");
    EXPECT_TRUE(scope.setlistController.covers().isEmpty());
    // The message lasts exactly 4000 ms: at 3999 it is still open, and one more millisecond closes
    // it.
    clock.advance(3999);
    settle();
    EXPECT_FALSE(snackBars->current().isClosed());
    clock.advance(1);
    settle();
    EXPECT_TRUE(snackBars->current().isClosed());
}

TEST_F(PasteLyricsTest, TheSamePasteAddsACoverKeyedByItsRoot)
{
    open();
    // Typed before the paste, so converting finds the title filled and the artist empty; only the
    // artist is taken from the sheet.
    edit("title")->setText(QStringLiteral("My own name"));
    paste(kSheet);
    convert();
    EXPECT_EQ(edit("title")->text(), "My own name") << "a typed title is kept";
    EXPECT_EQ(edit("artist")->text(), "Artist");
    // A second sheet without a key leaves the first one's key.
    paste(QStringLiteral("G       D\nOne more line here\nEm      C\nAnd another one"));
    convert();
    EXPECT_EQ(screen->key(), "Am");
    click(QStringLiteral("pasteLyrics.addCover"));
    ASSERT_TRUE(waitClosed());
    EXPECT_EQ(snackBars->current().text(), "Added to your Covers shelf in Songs");
    const auto covers = scope.setlistController.covers();
    ASSERT_EQ(covers.size(), 1);
    EXPECT_EQ(covers[0]->title, "My own name");
    EXPECT_EQ(covers[0]->artist, "Artist");
    // A cover stores only the root of the key, so "Am" becomes "A", where a song keeps "Am".
    EXPECT_EQ(covers[0]->songKey, "A");
    EXPECT_TRUE(covers[0]->lyrics.startsWith(QStringLiteral("[G]One")));
    EXPECT_TRUE(scope.notesController.notes().isEmpty());
}

// Lyrics alone are enough to save, with either button. A title of spaces or an artist alone is
// not, and the page then stays open.
TEST_F(PasteLyricsTest, WhatCountsAsContent)
{
    struct Case {
        const char* name;
        QString title;
        QString artist;
        QString lyrics;
        const char* button;
        bool saves;
    };
    const Case cases[] = {
        {"spaces-only title, empty lyrics", QStringLiteral("   "), QString(), QString(), "saveSong", false},
        {"artist alone", QString(), QStringLiteral("Someone"), QStringLiteral(" \n "), "addCover", false},
        {"lyrics only, as a song", QString(), QString(), QStringLiteral("Just words"), "saveSong", true},
        {"lyrics only, as a cover", QString(), QString(), QStringLiteral("Just words"), "addCover", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts are taken before each case because the stores keep what earlier cases saved. In
        // the last case there is already one note, and the difference still comes to 1.
        const qsizetype notesBefore = scope.notesController.notes().size();
        const qsizetype coversBefore = scope.setlistController.covers().size();
        open();
        edit("title")->setText(c.title);
        edit("artist")->setText(c.artist);
        paste(c.lyrics);
        click(QStringLiteral("pasteLyrics.") + QLatin1String(c.button));
        if (c.saves) {
            ASSERT_TRUE(waitClosed());
        }
        // A refused save gives no signal to wait for, so a short pause lets a wrong one show
        // itself.
        QTest::qWait(20);
        settle();
        EXPECT_EQ(closed(), c.saves);
        const qsizetype added = scope.notesController.notes().size() - notesBefore
                                + scope.setlistController.covers().size() - coversBefore;
        EXPECT_EQ(added, c.saves ? 1 : 0);
        if (c.saves && QLatin1String(c.button) == QLatin1String("addCover")) {
            EXPECT_EQ(scope.setlistController.covers().last()->title, "");
        }
        // A refused case leaves its page open, so it is popped before the next case.
        navigator->popUntilFirst();
        settle();
    }
}

TEST_F(PasteLyricsTest, BackClosesWithoutSavingAndTheSearchPageOpensIt)
{
    auto* search = new LyricsSearchScreen(scope);
    navigator->pushRoute(new Route(RouteKind::page, search, QStringLiteral("lyricsSearch")));
    settle();
    auto* action = window.findChild<QAbstractButton*>(QStringLiteral("lyricsSearch.paste"));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->toolTip().contains(QStringLiteral("Paste your own lyrics")));
    QTest::mouseClick(action, Qt::LeftButton);
    settle();
    // The search page opened this one, so the pointer that paste() needs is set by hand.
    screen = window.findChild<PasteLyricsScreen*>();
    ASSERT_NE(screen, nullptr);
    paste(QStringLiteral("Words I would lose"));
    navigator->maybePop();
    settle();
    // From three levels back to two: the search page is on top again, and the paste page is
    // destroyed along with its text.
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(window.findChild<PasteLyricsScreen*>(), nullptr);
    EXPECT_TRUE(scope.notesController.notes().isEmpty());
}

// Both stores hold files that cannot be parsed, so their loads fail and later saves must not
// replace the files. The page then keeps the text, shows no message and leaves every byte on disk
// as it was.
TEST_F(PasteLyricsTest, AFailedSaveKeepsThePageAndItsTextAndOverwritesNothing)
{
    QTemporaryDir brokenDir;
    for (const char* file : {"notes.json", "songs.json"}) {
        QFile f(brokenDir.filePath(QLatin1String(file)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    // A second scope over its own folder, since the fixture's scope has already loaded a good one.
    // It is local to the test, so pages using it must be gone before the test ends.
    LyricsTestScope broken(brokenDir.path(), QStringLiteral("http://127.0.0.1:9"), clock);
    try {
        await(broken.notesController.load());
    } catch (const std::exception&) {
    }
    try {
        await(broken.setlistController.load());
    } catch (const std::exception&) {
    }
    for (const char* button : {"saveSong", "addCover"}) {
        SCOPED_TRACE(button);
        screen = new PasteLyricsScreen(broken);
        navigator->pushRoute(new Route(RouteKind::page, screen, QStringLiteral("pasteLyrics")));
        settle();
        paste(QStringLiteral("Words to keep"));
        click(QStringLiteral("pasteLyrics.") + QLatin1String(button));
        // Nothing is expected to change, so there is no condition to wait for; the pause gives a
        // wrong write time to happen.
        QTest::qWait(200);
        settle();
        EXPECT_EQ(navigator->depth(), 2);
        EXPECT_EQ(lyrics().text(), "Words to keep");
        EXPECT_TRUE(snackBars->current().isClosed());
        for (const char* file : {"notes.json", "songs.json"}) {
            QFile f(brokenDir.filePath(QLatin1String(file)));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), "{ not json") << file;
        }
        navigator->popUntilFirst();
        settle();
    }
}

} // namespace
