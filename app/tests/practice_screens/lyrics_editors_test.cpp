/*
 * Checks how lyrics and demo details travel from the inline lyrics editor and the demo edit page
 * into the project in memory, the stored JSON and the lyrics history. The tests begin with demo(),
 * which puts a saved project in place, then open a page and leave it through closeEditor() or by
 * closing the window. Time is moved on with advance(), so the 900 ms save delay can be measured
 * exactly. What was stored is read back once the pending writes have settled.
 */
#include "studio_fixture.h"

#include "data/lyrics_history.h"
#include "features/lyrics/chord_highlight_controller.h"
#include "features/lyrics/ui/chord_sheet.h"
#include "features/practice/screens/demo_edit_screen.h"
#include "features/practice/screens/inline_lyrics_editor.h"
#include "kit/furniture/close_flush.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/text_field.h"
#include "support/await.h"
#include "support/console_capture.h"

#include <QLineEdit>
#include <QTest>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <cmath>

namespace {

class LyricsEditorsTest : public StudioTest
{
protected:
    LyricsEditorsTest() { loadAll(); }

    // The lyrics are set after addDemo(), so a second save brings them into the store before an
    // editor opens. The title is the same on each call, so tests that need one certain demo look
    // it up by id.
    ProjectPtr demo(const QString& lyrics)
    {
        ProjectPtr project = addDemo(QStringLiteral("Night Drive"));
        project->lyrics = lyrics;
        await(scope.performances().saveProject(project));
        settle();
        return project;
    }

    // The editor on a page of its own, as the demo's page holds it.
    InlineLyricsEditor* openEditor(const ProjectPtr& project)
    {
        host = new QWidget;
        auto* column = new QVBoxLayout(host);
        editor = new InlineLyricsEditor(scope, project);
        // Adding the editor to the layout makes host its parent, so the editor goes when the page
        // goes.
        column->addWidget(editor);
        pushPage(host, QStringLiteral("demoProject"));
        return editor;
    }

    // Goes back one page, whichever is on top, so the edit page tests use it too. The pop is
    // settled before the writes are awaited because leaving a page can itself start a save;
    // awaiting first could miss that one.
    void closeEditor()
    {
        navigator->maybePop();
        settle();
        await(scope.performances().settleWrites());
        settle();
    }

    QStringList history(const ProjectPtr& project)
    {
        QStringList texts;
        for (const LyricsSnapshot& s : await(scope.history->entries(project->id)))
            texts << s.text;
        return texts;
    }

    // Reads the raw JSON text instead of parsing it: from the project's id to the next "lyrics"
    // key, then up to the next quotation mark. Escapes stay as they are in the file, so a line
    // break comes back as a backslash and an n, and the lyrics must not contain a quotation mark.
    QString storedLyrics(const ProjectPtr& project)
    {
        await(scope.performances().settleWrites());
        const QByteArray json = readStore(QStringLiteral("performances.json"));
        const int at = json.indexOf(project->id.toUtf8());
        const int key = json.indexOf("\"lyrics\"", at);
        // Searching from the colon skips the quotation marks around the key itself; the + 1 steps
        // past the one that opens the value.
        const int start = json.indexOf('"', json.indexOf(':', key)) + 1;
        return QString::fromUtf8(json.mid(start, json.indexOf('"', start) - start));
    }

    // Both pointers turn null once their widget is deleted, and openEditor() points them at the
    // new page.
    QPointer<QWidget> host;
    QPointer<InlineLyricsEditor> editor;
};

// Text made up of spaces and line breaks counts as blank, so the second case opens for typing just
// like the empty one. The typing field and the chord sheet exclude each other.
TEST_F(LyricsEditorsTest, BlankLyricsOpenInTypingModeAndLyricsAsASheet)
{
    struct Case {
        QString lyrics;
        bool typing;
    };
    for (const Case& c : {Case{QStringLiteral(""), true}, Case{QStringLiteral("  \n "), true},
             Case{QStringLiteral("[G]Hello road"), false}}) {
        ProjectPtr project = demo(c.lyrics);
        openEditor(project);
        EXPECT_EQ(editor->isEditing(), c.typing);
        EXPECT_EQ(find(QStringLiteral("inlineLyrics.editor")) != nullptr, c.typing);
        EXPECT_EQ(find(QStringLiteral("inlineLyrics.sheet")) != nullptr, !c.typing);
        // Leaving before the next case keeps find() from meeting this case's widgets.
        closeEditor();
    }
}

// The second change comes at 500 ms and starts the delay again. At 1300 ms, 800 after that change,
// nothing is saved yet; at 1400 ms the one save happens.
TEST_F(LyricsEditorsTest, SavesOnce900MsAfterTheLastChangeAndNotForCaretMoves)
{
    ProjectPtr project = demo(QStringLiteral("Hello road"));
    openEditor(project);
    click(QStringLiteral("inlineLyrics.edit"));
    // Created after the demo is stored and the editor is open, so those earlier steps don't count
    // as saves.
    QSignalSpy saves(&scope.performances(), &PerformanceController::changed);
    ChordHighlightController& text = editor->controller();

    text.setValue(QStringLiteral("Hello road\nA"), {11, 11});
    advance(500);
    text.setValue(QStringLiteral("Hello road\nAn"), {12, 12});
    advance(800);
    EXPECT_EQ(saves.count(), 0);
    EXPECT_EQ(project->lyrics, QStringLiteral("Hello road"));
    advance(100);
    EXPECT_EQ(saves.count(), 1);
    // The doubled backslash matches the escaped line break in the raw JSON.
    EXPECT_EQ(storedLyrics(project), QStringLiteral("Hello road\\nAn"));

    text.setValue(text.text(), {0, 0}); // only the caret moves
    // 2000 ms is well past the 900 ms delay, so a save set off by the caret would show in the
    // count.
    advance(2000);
    EXPECT_EQ(saves.count(), 1);
    closeEditor();
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(history(project), QStringList{QStringLiteral("Hello road")});
}

// Only 200 of the 900 ms have passed on leaving, so the save has to come from the closing and not
// from the delay.
TEST_F(LyricsEditorsTest, LeavingRightAfterTypingSavesAtOnceAndKeepsTheOpeningTextInTheHistory)
{
    ProjectPtr project = demo(QStringLiteral("Hello road"));
    openEditor(project);
    click(QStringLiteral("inlineLyrics.edit"));
    editor->controller().setText(QStringLiteral("Goodbye road"));
    advance(200);
    closeEditor();
    EXPECT_EQ(storedLyrics(project), QStringLiteral("Goodbye road"));
    EXPECT_EQ(history(project), QStringList{QStringLiteral("Hello road")});

    // Opened and closed without a change: nothing more in the history.
    openEditor(scope.performances().byId(project->id));
    closeEditor();
    // Still the single entry from the first visit: closing with unchanged lyrics adds none.
    EXPECT_EQ(history(project).size(), 1);
}

TEST_F(LyricsEditorsTest, QuittingInsideTheSaveDelayKeepsWhatWasTyped)
{
    ProjectPtr project = demo(QStringLiteral("Hello road"));
    // Has to be in place before window.close(), so that the window stays up until the pending
    // lyrics are written.
    holdCloseForFlushes(&window);
    openEditor(project);
    click(QStringLiteral("inlineLyrics.edit"));
    editor->controller().setText(QStringLiteral("Goodbye road"));
    advance(200);
    window.close();
    // close() can return while the window is still held open, so the test waits for it to
    // disappear before looking at the results.
    ASSERT_TRUE(waitUntil([this] { return !window.isVisible(); }));
    EXPECT_EQ(scope.performances().byId(project->id)->lyrics, QStringLiteral("Goodbye road"));
    EXPECT_EQ(storedLyrics(project), QStringLiteral("Goodbye road"));
}

// "0120" is stored as the number 120, and an emptied field as no tempo at all. The spaces around
// the title are kept.
TEST_F(LyricsEditorsTest, TheEditPageStoresTheFieldsAsTypedAndTheTempoAsANumber)
{
    struct Case {
        QString bpm;
        std::optional<qint64> stored;
    };
    for (const Case& c : {Case{QStringLiteral("0120"), 120}, Case{QString(), std::nullopt}}) {
        ProjectPtr project = demo(QStringLiteral("Hello road"));
        // 90 is neither of the expected results, so a page that left the tempo alone would fail
        // both cases.
        project->bpm = 90;
        auto* page = new DemoEditScreen(scope, project);
        pushPage(page, QStringLiteral("editDemo"));
        find<TextField>(QStringLiteral("editDemo.title"))->setText(QStringLiteral(" Night Drive II "));
        find<TextField>(QStringLiteral("editDemo.artist"))->setText(QStringLiteral("The Roads"));
        find<TextField>(QStringLiteral("editDemo.bpm"))->setText(c.bpm);
        closeEditor();
        ProjectPtr stored = scope.performances().byId(project->id);
        EXPECT_EQ(stored->title, QStringLiteral(" Night Drive II "));
        EXPECT_EQ(stored->artist, QStringLiteral("The Roads"));
        EXPECT_EQ(stored->bpm, c.stored) << c.bpm.toStdString();
        EXPECT_TRUE(readStore(QStringLiteral("performances.json")).contains("\" Night Drive II \""));
    }
}

TEST_F(LyricsEditorsTest, TheEditPagesTitleIsLargerWithoutAFontWarning)
{
    // Set up before the page is built, so that messages from its construction are captured as
    // well.
    ConsoleCapture console;
    pushPage(new DemoEditScreen(scope, demo(QStringLiteral("Hello road"))), QStringLiteral("editDemo"));
    const QFont title = find<TextField>(QStringLiteral("editDemo.title"))->edit()->font();
    const QFont artist = find<TextField>(QStringLiteral("editDemo.artist"))->edit()->font();
    // pixelSize() is -1 for a font sized in points. Without this check two such fonts would pass
    // the next line, since -1 × 1.3 rounds to -1.
    ASSERT_GT(artist.pixelSize(), 0);
    EXPECT_EQ(title.pixelSize(), int(std::lround(artist.pixelSize() * 1.3)));
    EXPECT_TRUE(console.taken().filter(QStringLiteral("Point size")).isEmpty()) << console.taken().join('\n').toStdString();
    closeEditor();
}

TEST_F(LyricsEditorsTest, TheEditPageRefusesLettersInTheTempo)
{
    ProjectPtr project = demo(QStringLiteral("Hello road"));
    pushPage(new DemoEditScreen(scope, project), QStringLiteral("editDemo"));
    QLineEdit* bpm = find<TextField>(QStringLiteral("editDemo.bpm"))->edit();
    bpm->clear();
    // Real key presses go through the field's input checks, which setText() would bypass. Of 1, a,
    // 2, b and 0 the digits remain: 120.
    QTest::keyClicks(bpm, QStringLiteral("1a2b0"));
    EXPECT_EQ(bpm->text(), QStringLiteral("120"));
    closeEditor();
}

TEST_F(LyricsEditorsTest, HoldingAWordAndPickingAChordPutsItThereAndSavesAfterThePause)
{
    ProjectPtr project = demo(QStringLiteral("[G]Hello road"));
    openEditor(project);
    ChordSheet* sheet = editor->sheet();
    ASSERT_NE(sheet, nullptr);
    // The sheet finds a word by its offset in the text with the chord marks counted: "[G]" is 3
    // long, "Hello " 6, so "road" starts at 9.
    const qsizetype road = QStringLiteral("[G]Hello road").indexOf(QStringLiteral("road"));
    const QPoint at = sheet->wordRect(road).center();
    ASSERT_FALSE(sheet->wordRect(road).isEmpty());
    QTest::mousePress(sheet, Qt::LeftButton, {}, at);
    advance(600); // held past the long press
    QTest::mouseRelease(sheet, Qt::LeftButton, {}, at);
    settle();
    click(QStringLiteral("chordPicker.song.G"));
    settle();
    EXPECT_EQ(editor->controller().text(), QStringLiteral("[G]Hello [G]road"));
    // The chord is in the editor's text already, but the project keeps the old lyrics until the
    // 900 ms have passed.
    EXPECT_EQ(project->lyrics, QStringLiteral("[G]Hello road"));
    advance(900);
    EXPECT_EQ(storedLyrics(project), QStringLiteral("[G]Hello [G]road"));
    closeEditor();
}

// The inline editor under the "Edit demo" page must not write its stale text over what that
// page saved.
TEST_F(LyricsEditorsTest, LyricsSavedOnTheEditPageSurviveTheInlineEditorClosing)
{
    ProjectPtr project = demo(QStringLiteral("Lyrics A"));
    openEditor(project);
    auto* page = new DemoEditScreen(scope, project);
    pushPage(page, QStringLiteral("editDemo"));
    // This is the edit page's own controller; the inline editor below still holds "Lyrics A" at
    // this point.
    page->lyricsController().setText(QStringLiteral("Lyrics B"));
    closeEditor(); // back from "Edit demo"
    // The inline editor has to take over the new text once it is on top again, which may need a
    // few rounds of events.
    EXPECT_TRUE(waitUntil([this]() { return editor->controller().text() == QStringLiteral("Lyrics B"); }, 3000))
        << editor->controller().text().toStdString() << " project " << project->lyrics.toStdString();
    closeEditor(); // leave the demo's page
    EXPECT_EQ(storedLyrics(project), QStringLiteral("Lyrics B"));
    // "Lyrics A" is what both pages opened with, yet it is in the history once.
    EXPECT_EQ(history(project), QStringList{QStringLiteral("Lyrics A")});
}

} // namespace
