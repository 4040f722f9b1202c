// The song's details, the menu's Delete and Duplicate, and the editor over another editor.
#include "song_editor_fixture.h"

#include "features/notes/screens/editor/song_detail_sheets.h"
#include "features/notes/screens/editor/song_hero_header.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QTest>

namespace {

// The optional from fromFields() is dereferenced without a check, so day must be a real day of
// March, 1 to 31. The hour is fixed at 10, which puts march(1) and march(2) exactly one day apart.
LocalDateTime march(int day) { return *LocalDateTime::fromFields({.year = 2026, .month = 3, .day = day, .hour = 10}); }

// A song with key, capo and one tag filled in, so a test can clear a value and see its pill fall
// back. The id also names the song's trash entry, s1.json.
Note tidewater()
{
    return Note{.id = QStringLiteral("s1"), .title = QStringLiteral("Tidewater"),
        .lyrics = QStringLiteral("[Verse]\nSalt on the window"), .key = QStringLiteral("C"), .capo = 3,
        .tags = {QStringLiteral("rock")}, .createdAt = march(1), .updatedAt = march(2)};
}

// Answers an empty string when the pill isn't there, so a lost pill shows up as a failed
// comparison with its expected text and not as a crash on null.
QString pillText(SongEditorTest& t, const char* pill)
{
    auto* button = t.find<QAbstractButton>(QStringLiteral("songEditor.pill.") + QString::fromLatin1(pill));
    return button ? button->text() : QString();
}

} // namespace

// Two tags are joined with a dot, while three become the first one plus a count of the rest: rock,
// demo, live gives "rock +2".
TEST(SongPills, LabelsFallBackToTheirWordAndTagsShortenPastTwo)
{
    EXPECT_EQ(tagsPillLabel({}), QStringLiteral("Tags"));
    EXPECT_EQ(tagsPillLabel({QStringLiteral("rock"), QStringLiteral("demo")}), QStringLiteral("rock · demo"));
    EXPECT_EQ(tagsPillLabel({QStringLiteral("rock"), QStringLiteral("demo"), QStringLiteral("live")}),
        QStringLiteral("rock +2"));
    // A key of nothing but spaces counts as no key, so the pill must show its word and not look
    // empty.
    EXPECT_EQ(keyPillLabel(QStringLiteral("  ")), QStringLiteral("Key"));
    EXPECT_EQ(capoPillLabel(QStringLiteral("3")), QStringLiteral("Capo 3"));
    EXPECT_EQ(capoPillLabel({}), QStringLiteral("Capo"));
    EXPECT_EQ(timePillLabel({}), QStringLiteral("Time"));
    EXPECT_EQ(albumPillLabel({}), QStringLiteral("Album"));
}

// Clearing has to reach both the pill and the stored JSON, so the test reads the pill while the
// editor is open and the file after leaving it.
TEST_F(SongEditorTest, KeyClearedFromTheSheetIsWrittenAsNullAndThePillSaysKey)
{
    store({tidewater()});
    open(held(QStringLiteral("s1")));
    EXPECT_EQ(pillText(*this, "key"), QStringLiteral("C"));
    // The pick isn't awaited, because it waits for an answer that the click on Clear below gives.
    editor->pickKey();
    settle();
    click(QStringLiteral("detailSheet.clear"));
    drain();
    EXPECT_EQ(pillText(*this, "key"), QStringLiteral("Key"));
    leave();
    // QJsonValue::isNull() is false for a field that is absent, so this proves that "key" is
    // written with an explicit null and not just left out.
    EXPECT_TRUE(storedSong(QStringLiteral("s1")).value(QStringLiteral("key")).isNull());
}

TEST_F(SongEditorTest, TheCapoCalculatorOpensAfterTheSheetClosesAndItsZeroClearsTheCapo)
{
    store({tidewater()});
    QString askedKey;
    // The lambda keeps a reference to the local askedKey, so the route may be called only while
    // this test body runs. The object name marks the page so that it can be recognised on top of
    // the navigator.
    scope->appRoutes.capoPicker = [&askedKey](const QString& key) {
        askedKey = key;
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("capoTool"));
        return page;
    };
    open(held(QStringLiteral("s1")));
    editor->pickCapo();
    settle();
    click(QStringLiteral("detailSheet.extra"));
    drain();
    EXPECT_EQ(askedKey, QStringLiteral("C"));
    ASSERT_EQ(navigator->top()->content()->objectName(), QStringLiteral("capoTool"));
    // The sheet has to be gone by the time the calculator is on top; otherwise popping the
    // calculator would uncover a stale sheet.
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("detailSheet")), nullptr);
    // The calculator's answer is the number 0, which must empty the capo field. Were it kept as
    // the text "0", the pill would no longer fall back to its word.
    navigator->pop(0);
    drain();
    EXPECT_TRUE(editor->capoController().text().isEmpty());
    EXPECT_EQ(pillText(*this, "capo"), QStringLiteral("Capo"));
}

// Four tags go in and two stay: "Rock" matches "rock" without regard to case, "  jazz " is
// trimmed, and the blank one is dropped. The first spelling entered is the one kept.
TEST_F(SongEditorTest, TagsIgnoreCaseDuplicatesAndANeverWrittenSongKeepsItsDetailsForItsFirstWrite)
{
    open();
    editor->addTag(QStringLiteral("rock"));
    editor->addTag(QStringLiteral("Rock"));
    editor->addTag(QStringLiteral("  jazz "));
    editor->addTag(QStringLiteral("   "));
    await(editor->togglePin());
    drain();
    EXPECT_EQ(editor->note()->tags, (QStringList{QStringLiteral("rock"), QStringLiteral("jazz")}));
    EXPECT_EQ(pillText(*this, "tags"), QStringLiteral("rock · jazz"));
    // Tags and a pin alone don't put a new song in the store; they wait in the editor's note.
    EXPECT_TRUE(storedSongs().isEmpty());

    typeInto(find<QLineEdit>(QStringLiteral("songEditor.title")), QStringLiteral("Lantern"));
    // Moves the manual clock past the typing pause, after which the title is written together with
    // the tags and pin set earlier.
    advance(900);
    const QJsonObject song = storedSongs().first().toObject();
    EXPECT_EQ(song.value(QStringLiteral("tags")).toArray().size(), 2);
    EXPECT_TRUE(song.value(QStringLiteral("pinned")).toBool());
}

// The tags sheet's add field is the kit's field, wide enough for a tag of a few words and its whole
// hint; Enter in it adds the tag and empties it.
TEST_F(SongEditorTest, TagsSheetFieldIsWideAndEnterAddsTheTag)
{
    open();
    // The task ends when the sheet closes, so it is held here and awaited after the click on Done.
    // Awaiting it at this point would block before anything could be typed.
    QCoro::Task<> sheet = editor->editTags();
    settle();
    auto* field = find<TextField>(QStringLiteral("songEditor.tagInput"));
    ASSERT_NE(field, nullptr);
    EXPECT_GE(field->width(), kTagFieldMinWidth);
    QLineEdit* edit = field->edit();
    // Measures the hint in the field's own font and asks for four pixels to spare, so the hint
    // isn't cut off at the edge.
    EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->placeholderText()), edit->contentsRect().width() - 4);
    typeInto(edit, QStringLiteral("sea shanty"));
    QTest::keyClick(edit, Qt::Key_Return);
    drain();
    EXPECT_EQ(editor->note()->tags, QStringList{QStringLiteral("sea shanty")});
    EXPECT_TRUE(edit->text().isEmpty());
    click(QStringLiteral("tagsSheet.done"));
    await(std::move(sheet));
}

// Toggles the same song twice, checking the message and the stored flag after each step, so both
// directions have to be written and not just shown.
TEST_F(SongEditorTest, FinishingCelebratesAndUnfinishingSaysBackInProgress)
{
    store({tidewater()});
    open(held(QStringLiteral("s1")));
    await(editor->toggleFinished());
    drain();
    EXPECT_EQ(snackText(), QStringLiteral("🎉 Marked as finished — still editable any time"));
    EXPECT_TRUE(storedSong(QStringLiteral("s1")).value(QStringLiteral("finished")).toBool());
    await(editor->toggleFinished());
    drain();
    EXPECT_EQ(snackText(), QStringLiteral("Back in progress"));
    EXPECT_FALSE(storedSong(QStringLiteral("s1")).value(QStringLiteral("finished")).toBool());
}

TEST_F(SongEditorTest, DeleteAsksThenTrashesTheSongAndUndoBringsItBack)
{
    store({tidewater()});
    open(held(QStringLiteral("s1")));
    // The menu entry only raises the question; the song is removed after the dialog's own Delete
    // button is clicked.
    editor->runMenuValue(QStringLiteral("delete"));
    settle();
    click(QStringLiteral("deleteSongDialog.delete"));
    drain();
    // Depth 1 means the editor's page has been popped and the first page is left.
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_TRUE(storedSongs().isEmpty());
    EXPECT_EQ(trashFiles(), QStringList{QStringLiteral("s1.json")});
    EXPECT_EQ(snackText(), QStringLiteral("Song deleted"));
    // The snack bar's action is Undo here, and it has to put the song back in the store after its
    // page has already closed.
    click(QStringLiteral("snackBar.action"));
    drain();
    EXPECT_EQ(storedSongs().size(), 1);
}

TEST_F(SongEditorTest, ADeleteThatCannotReachTheTrashKeepsThePageAndLaterTypingIsWritten)
{
    store({tidewater()});
    open(held(QStringLiteral("s1")));
    // A file where the trash folder should be: the trash entry cannot be written.
    writeBytes(home.dataDir() + QStringLiteral("/trash"), "not a folder");
    editor->runMenuValue(QStringLiteral("delete"));
    settle();
    click(QStringLiteral("deleteSongDialog.delete"));
    drain();
    EXPECT_EQ(navigator->top()->content(), editor.data());
    // Compares the start of the message and leaves the reason after the colon open; on failure the
    // whole text is printed.
    EXPECT_TRUE(snackText().startsWith(QStringLiteral("Couldn’t save your songs: "))) << snackText().toStdString();

    // Typing adds to the title already there, giving "Tidewater II". A failed delete must leave
    // the editor still writing, or this later change would be lost.
    typeInto(find<QLineEdit>(QStringLiteral("songEditor.title")), QStringLiteral(" II"));
    advance(900);
    EXPECT_EQ(storedSong(QStringLiteral("s1")).value(QStringLiteral("title")).toString(), QStringLiteral("Tidewater II"));
}

TEST_F(SongEditorTest, DuplicateReplacesThePageWithTheCopyAndAnEmptySongHasNothingToDuplicate)
{
    store({tidewater()});
    open();
    await(editor->duplicate());
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("Nothing to duplicate yet."));
    // The first page and the editor make 2, so the refused duplicate neither opened nor closed a
    // page.
    EXPECT_EQ(navigator->depth(), 2);
    leave();

    open(held(QStringLiteral("s1")));
    // A QPointer turns null when its object is destroyed, which is how the test sees that the old
    // page is really gone and not hidden under the copy.
    QPointer<NoteEditorScreen> original = editor;
    await(editor->duplicate());
    drain();
    EXPECT_TRUE(original.isNull());
    // Still 2 after duplicating: the copy took the original's place and wasn't stacked above it.
    EXPECT_EQ(navigator->depth(), 2);
    auto* copy = qobject_cast<NoteEditorScreen*>(navigator->top()->content());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->note()->title, QStringLiteral("Tidewater (copy)"));
    EXPECT_EQ(storedSongs().size(), 2);
}

TEST_F(SongEditorTest, AnEditorShownAgainTakesWhatAnotherEditorSavedInsteadOfWritingItsOwnOver)
{
    store({tidewater()});
    open(held(QStringLiteral("s1")));
    // The next open() points editor at the second page, so the first one is remembered here.
    QPointer<NoteEditorScreen> first = editor;
    open(held(QStringLiteral("s1")));
    editor->lyricsController().setText(QStringLiteral("[Verse]\nNew words from the second editor"));
    advance(900);
    leave();
    ASSERT_EQ(navigator->top()->content(), first.data());
    EXPECT_EQ(first->lyricsController().text(), QStringLiteral("[Verse]\nNew words from the second editor"));
    // Pinning makes the first editor write its whole song. Had it kept its old lyrics when shown
    // again, this write would put them over the second editor's words.
    await(first->togglePin());
    drain();
    EXPECT_EQ(storedSong(QStringLiteral("s1")).value(QStringLiteral("lyrics")).toString(),
        QStringLiteral("[Verse]\nNew words from the second editor"));
}

TEST_F(SongEditorTest, TheToolsStripShowsOnlyWhileItsPageExistsAndAsksForTheSongTools)
{
    open();
    EXPECT_EQ(find(QStringLiteral("songEditor.toolStrip")), nullptr);
    leave();

    QStringList asked;
    QString title;
    // The route is set before the second open(), since the strip is looked for as soon as the
    // editor is up. The lambda refers to locals of this test, so it mustn't be called after the
    // test ends.
    scope->appRoutes.toolsForThis = [&](const QStringList& ids, const QString& t) {
        asked = ids;
        title = t;
        return new QWidget;
    };
    open();
    EXPECT_NE(find(QStringLiteral("songEditor.toolStrip")), nullptr);
    EXPECT_EQ(asked, (QStringList{QStringLiteral("rhymes"), QStringLiteral("prompts"), QStringLiteral("chords")}));
    EXPECT_EQ(title, QStringLiteral("Tools for this"));
}
