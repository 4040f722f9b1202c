/*
 * Tests the library song editor from opening to leaving: what is saved, when, and what undo and
 * the lyrics history keep. A test seeds songs through the setlist controller, opens the page,
 * edits it, then waits out the autosave delay, leaves by the back button or closes the window.
 * Results are read from the controller by song id, from songs.json and from the history. Some
 * saves do work on a worker first, so tests poll with waitUntil() before they drain the write
 * queue and compare counts.
 */
#include "../gigs_ui/gigs_fixture.h"

#include "features/lyrics/ui/editor/lyrics_chord_editor.h"
#include "features/lyrics/ui/editor/lyrics_field.h"
#include "features/setlist/screens/cover_search_screen.h"
#include "features/setlist/screens/library_song_editor.h"
#include "kit/furniture/close_flush.h"
#include "kit/theme/app_theme.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/ui_theme.h"
#include "models/note.h"
#include "support/await.h"

#include "build_tree.h"
#include "support/review_looks.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

namespace {

const QString kOpened = QStringLiteral("[G]Harbour lights are [C]burning\n[D]Ships come home");

// The library song editor on real stores, opened the way the app opens it and left by its back
// button; every write of the gigs side is counted.
class LibraryEditor : public GigsTest
{
protected:
    // unreadable puts broken JSON in songs.json before loadAll() reads it, so the controller comes
    // up not loaded. Written any later, the file would not affect the load.
    explicit LibraryEditor(bool unreadable = false)
    {
        if (unreadable)
            writeStore(QStringLiteral("songs.json"), "{ not json");
        scope.recordRoutes();
        scope.appRoutes.librarySongEditor = [this](std::shared_ptr<Song> song, SongCategory category) -> QWidget* {
            return new SongEditorScreen(scope, std::move(song), category);
        };
        // Logs the note id and returns a blank widget: the tests check that this route is called,
        // not what the note's editor does.
        scope.appRoutes.songEditor = [this](std::shared_ptr<Note> note, const QString&, bool) -> QWidget* {
            scope.log.calls << QStringLiteral("songEditor ") + note->id;
            return new QWidget;
        };
        loadAll();
    }

    // Counts change notifications, not file writes. Call it after seeding, or the seed saves count
    // too. A second call without a disconnect would count each change twice.
    void countWrites()
    {
        QObject::connect(scope.setlistController.get(), &SetlistController::changed, &window, [this] { ++writes; });
    }
    // The song is fetched again by id after the save, so tests start from what the controller
    // holds. The BPM of 96 lets them tell an untouched tempo from a changed or missing one.
    std::shared_ptr<Song> cover(const QString& title, const QString& lyrics = kOpened)
    {
        auto song = std::make_shared<Song>(
            Song{.category = SongCategory::covers, .title = title, .artist = QStringLiteral("The Larks"), .lyrics = lyrics});
        song->bpm = 96;
        await(scope.setlistController->saveSong(song));
        return scope.setlistController->songById(song->id);
    }
    // With a null song the screen starts a new one, whose id can be read at once although nothing
    // is stored under it yet.
    SongEditorScreen* open(std::shared_ptr<Song> song, SongCategory category = SongCategory::covers)
    {
        pushPage(scope.appRoutes.librarySongEditor(std::move(song), category), QStringLiteral("librarySongEditor"));
        return editor();
    }
    SongEditorScreen* editor() const { return qobject_cast<SongEditorScreen*>(navigator->top()->content()); }
    QLineEdit* field(const QString& part) const
    {
        return find<QLineEdit>(QStringLiteral("libraryEditor.") + part + QStringLiteral(".field"));
    }
    LyricsField* lyricsBox() const { return find<LyricsChordEditor>(QStringLiteral("libraryEditor.lyrics"))->field(); }
    // part is the middle of the object name: "bpm" finds libraryEditor.bpm.field. Real key events
    // let the field's own input filter apply. Typing over the selection replaces the old text; an
    // empty string would send no key and leave it, hence Backspace.
    void type(const QString& part, const QString& text)
    {
        QLineEdit* edit = field(part);
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, text);
        settle();
    }
    void setLyrics(const QString& text)
    {
        LyricsField* box = lyricsBox();
        box->setFocus();
        box->selectAll();
        if (text.isEmpty())
            QTest::keyClick(box, Qt::Key_Backspace);
        else
            box->insertPlainText(text);
        settle();
    }
    // Draining the queue covers writes already handed to the controller. A save that waits for a
    // worker first, for a lyrics snapshot or a trash entry, may come later, so tests of those poll
    // after leave().
    void leave()
    {
        click(QStringLiteral("appBar.back"));
        settle();
        await(scope.setlistController->settleWrites());
        settle();
    }
    QList<LyricsSnapshot> snapshots(const QString& id) const { return await(scope.history->entries(id)); }
    QString storedJson() const
    {
        await(scope.setlistController->settleWrites());
        return QString::fromUtf8(readStore(QStringLiteral("songs.json")));
    }

    int writes = 0;
};

} // namespace

// The cases never call advance(), so the save seen here is the one made on leaving, not the
// autosave.
TEST_F(LibraryEditor, LeavingWritesOnlyWhatChanged)
{
    struct Case {
        const char* name;
        bool existing;
        std::function<void()> edit;
        int writes;                       // notifications of the gigs side after opening
        std::optional<qint64> bpm;        // of the stored song, when one is stored
        QString title;                    // of the stored song; empty: none stored (new songs)
        QStringList snapshots;            // newest first
    };
    // Focus and caret moves are no change. A new tempo is one write without a snapshot; new lyrics
    // are one write plus the old text in the history. A new song with just a BPM is dropped, while
    // a title is enough to store it.
    const Case cases[] = {
        {"untouched cover", true, [] {}, 0, 96, QStringLiteral("Harbour Lights"), {}},
        {"caret moved only", true, [this] {
             lyricsBox()->setFocus();
             lyricsBox()->moveCursor(QTextCursor::End);
         }, 0, 96,
            QStringLiteral("Harbour Lights"), {}},
        {"BPM changed", true, [this] { type(QStringLiteral("bpm"), QStringLiteral("120")); }, 1, 120,
            QStringLiteral("Harbour Lights"), {}},
        {"lyrics rewritten", true, [this] { setLyrics(QStringLiteral("[Em]All new words")); }, 1, 96,
            QStringLiteral("Harbour Lights"), {kOpened}},
        {"new song, BPM only", false, [this] { type(QStringLiteral("bpm"), QStringLiteral("120")); }, 0,
            std::nullopt, QString(), {}},
        {"new song titled", false, [this] { type(QStringLiteral("title"), QStringLiteral("Paper Boats")); },
            1, std::nullopt, QStringLiteral("Paper Boats"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto held = c.existing ? cover(QStringLiteral("Harbour Lights")) : nullptr;
        const QString before = storedJson();
        const int songsBefore = int(scope.setlistController->heldSongs().size());
        writes = 0;
        countWrites();
        SongEditorScreen* page = open(held);
        // Read before leaving, since the page may be gone by the time the stored song is looked
        // up.
        const QString id = page->song().id;
        c.edit();
        leave();
        // A lyrics snapshot is written first, on a worker.
        EXPECT_TRUE(waitUntil([&] { return writes >= c.writes; }));
        await(scope.setlistController->settleWrites());
        // The wait above ends at c.writes or more, and at once when that is 0; draining and then
        // comparing exactly catches an extra write.
        EXPECT_EQ(writes, c.writes);
        const auto stored = scope.setlistController->songById(id);
        if (c.title.isEmpty()) {
            EXPECT_EQ(stored, nullptr);
            EXPECT_EQ(int(scope.setlistController->heldSongs().size()), songsBefore);
        } else {
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(stored->title, c.title);
            EXPECT_EQ(stored->bpm, c.bpm);
            EXPECT_EQ(stored->category, SongCategory::covers);
        }
        if (c.writes == 0) {
            EXPECT_EQ(storedJson(), before) << "songs.json is not rewritten";
        }
        QStringList texts;
        for (const LyricsSnapshot& s : snapshots(id))
            texts << s.text;
        EXPECT_EQ(texts, c.snapshots);
        // Without this the next case would connect again and count each change twice.
        QObject::disconnect(scope.setlistController.get(), nullptr, &window, nullptr);
        if (held)
            await(scope.setlistController->deleteSong(scope.setlistController->songById(held->id)));
    }
}

// The first edit after opening is saved, and the lyrics as opened reach the history.
TEST_F(LibraryEditor, FirstEditIsSavedAfterQuietAndTheOpenedLyricsBecomeTheNewestSnapshot)
{
    const auto held = cover(QStringLiteral("Harbour Lights"));
    countWrites();
    open(held);
    setLyrics(QStringLiteral("[Am]Pasted from a site\n[F]second line"));
    // Stops one millisecond short: at 899 the edit must still be unsaved, and the 1 added below
    // completes the delay.
    advance(SongEditorScreen::kAutosaveMs - 1);
    EXPECT_EQ(writes, 0) << "nothing is written before 900 ms of quiet";
    EXPECT_EQ(scope.setlistController->songById(held->id)->lyrics, kOpened);
    advance(1);
    // The snapshot is written first, on a worker.
    ASSERT_TRUE(waitUntil([this] { return writes == 1; }));
    await(scope.setlistController->settleWrites());
    EXPECT_EQ(scope.setlistController->songById(held->id)->lyrics, QStringLiteral("[Am]Pasted from a site\n[F]second line"));
    EXPECT_TRUE(storedJson().contains(QStringLiteral("Pasted from a site")));
    const QList<LyricsSnapshot> history = snapshots(held->id);
    ASSERT_FALSE(history.isEmpty());
    // The history gets the text that the edit replaced, not the pasted one, so what was there on
    // opening can be restored.
    EXPECT_EQ(history.first().text, kOpened);

    // Each quiet spell saves once; the last typing is what is kept.
    type(QStringLiteral("title"), QStringLiteral("Harbour"));
    // 400 ms is inside the delay, so the second typing starts it again. Both title edits make one
    // write, taking the count from 1 to 2.
    advance(400);
    type(QStringLiteral("title"), QStringLiteral("Harbour Nights"));
    advance(SongEditorScreen::kAutosaveMs);
    await(scope.setlistController->settleWrites());
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(scope.setlistController->songById(held->id)->title, QStringLiteral("Harbour Nights"));

    leave();
    EXPECT_EQ(writes, 2) << "leaving right after a save writes nothing";
}

TEST_F(LibraryEditor, QuittingInsideTheAutosaveDelayKeepsWhatWasTyped)
{
    const auto held = cover(QStringLiteral("Harbour Lights"));
    holdCloseForFlushes(&window);
    open(held);
    type(QStringLiteral("title"), QStringLiteral("Harbour Nights"));
    // Half the delay, 450 ms, so the autosave has not fired and the title is stored by the close
    // alone.
    advance(SongEditorScreen::kAutosaveMs / 2);
    window.close();
    // The window stays up until the pending save is done, so its hiding is the sign that the store
    // can be checked without a further wait.
    ASSERT_TRUE(waitUntil([this] { return !window.isVisible(); }));
    EXPECT_EQ(scope.setlistController->songById(held->id)->title, QStringLiteral("Harbour Nights"));
    EXPECT_TRUE(storedJson().contains(QStringLiteral("Harbour Nights")));
}

TEST_F(LibraryEditor, EmptiedCoverInAGigIsDeletedOnLeavingAndUndoBringsItBackWithItsRows)
{
    const auto held = cover(QStringLiteral("Harbour Lights"));
    const auto other = cover(QStringLiteral("Paper Boats"));
    // held is row 1, behind other, so the undo can be checked for putting the row back in its old
    // place and not just in the gig.
    auto gig = addGig(QStringLiteral("Friday"), on(3, 13), {row(other), row(held)});
    open(held);
    // Title, artist and lyrics decide whether the song counts as empty: the BPM of 96 from cover()
    // is still set and does not keep it.
    type(QStringLiteral("title"), QString());
    type(QStringLiteral("artist"), QString());
    setLyrics(QString());
    // An emptied song is never autosaved.
    advance(SongEditorScreen::kAutosaveMs);
    // Clearing the fields to retype them costs nothing while the page is open; the stored song
    // goes on leaving.
    EXPECT_EQ(scope.setlistController->songById(held->id)->title, QStringLiteral("Harbour Lights"));

    leave();
    // The song goes to the trash file first, on a worker.
    ASSERT_TRUE(waitUntil([this] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("Song deleted (it was left empty)"));
    EXPECT_EQ(scope.setlistController->songById(held->id), nullptr);
    EXPECT_EQ(scope.setlistController->setlistById(gig->id)->items.size(), 1);
    advance(SongEditorScreen::kEmptiedUndoMs - 100);
    ASSERT_EQ(snackText(), QStringLiteral("Song deleted (it was left empty)"));
    pressSnackAction();
    // The trash gives the song back from its file first.
    ASSERT_TRUE(waitUntil([&] { return scope.setlistController->songById(held->id) != nullptr; }));
    const auto back = scope.setlistController->songById(held->id);
    EXPECT_EQ(back->title, QStringLiteral("Harbour Lights"));
    const QList<SetlistItem> rows = scope.setlistController->setlistById(gig->id)->items;
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(1).songId, held->id);
}

TEST_F(LibraryEditor, FieldsAreReadAsTheyAreStored)
{
    struct Case {
        const char* part;
        QString typed;
        QString shown;      // after the field loses focus
        std::function<void(const Song&)> check;
    };
    // "f#m" becomes F#, with the letter raised and the minor sign dropped; "x" is no key and
    // empties the field. "3:45" is 3 × 60 + 45 = 225 seconds, while a plain "245" is taken as
    // seconds. "0:00" stays on show but stores no length. The BPM field keeps just the digits of
    // "1a2.5", giving 125.
    const Case cases[] = {
        {"key", QStringLiteral("f#m"), QStringLiteral("F#"), [](const Song& s) { EXPECT_EQ(s.songKey, QStringLiteral("F#")); }},
        {"key", QStringLiteral("x"), QString(), [](const Song& s) { EXPECT_EQ(s.songKey, std::nullopt); }},
        {"length", QStringLiteral("3:45"), QStringLiteral("3:45"), [](const Song& s) { EXPECT_EQ(s.durationSec, 225); }},
        {"length", QStringLiteral("245"), QStringLiteral("245"), [](const Song& s) { EXPECT_EQ(s.durationSec, 245); }},
        {"length", QStringLiteral("0:00"), QStringLiteral("0:00"), [](const Song& s) { EXPECT_EQ(s.durationSec, std::nullopt); }},
        {"bpm", QStringLiteral("1a2.5"), QStringLiteral("125"), [](const Song& s) { EXPECT_EQ(s.bpm, 125); }},
        {"bpm", QString(), QString(), [](const Song& s) { EXPECT_EQ(s.bpm, std::nullopt); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.part) + " " + c.typed.toStdString());
        auto held = cover(QStringLiteral("Harbour Lights"));
        // Key, length and the BPM from cover() are stored beforehand, so a nullopt afterwards
        // proves that the edit cleared the value, not that it was never set.
        held->songKey = QStringLiteral("G");
        held->durationSec = 200;
        await(scope.setlistController->saveSong(held));
        open(scope.setlistController->songById(held->id));
        type(QString::fromLatin1(c.part), c.typed);
        // The key field rewrites its text on losing focus, so focus moves on before the text is
        // compared.
        field(QStringLiteral("title"))->setFocus();
        settle();
        EXPECT_EQ(field(QString::fromLatin1(c.part))->text(), c.shown);
        leave();
        c.check(*scope.setlistController->songById(held->id));
    }
}

// Works on one page that goes from empty to a title to a title with lyrics. Time is not advanced,
// so no autosave can store the song before the check that export and share save nothing.
TEST_F(LibraryEditor, MenuActionsOnEmptyAndFilledSongs)
{
    // A new song: nothing to export, share or preview, and nothing to delete yet.
    open(nullptr, SongCategory::covers);
    EXPECT_FALSE(editor()->menuValues().contains(QStringLiteral("delete")));
    struct Case {
        const char* value;
        QString said;
    };
    for (const Case& c : {Case{"export", QStringLiteral("Nothing to export yet.")},
             Case{"share", QStringLiteral("Nothing to share yet.")}}) {
        await(editor()->runMenuValue(QString::fromLatin1(c.value)));
        settle();
        EXPECT_EQ(snackText(), c.said) << c.value;
    }
    click(QStringLiteral("libraryEditor.preview"));
    EXPECT_EQ(snackText(), QStringLiteral("Add some lyrics first to preview the scroll."));
    // A refused action must stop before the stage view or the save dialog, not just show its
    // message.
    EXPECT_TRUE(scope.log.calls.isEmpty());
    EXPECT_TRUE(scope.files->saveCalls().isEmpty());

    type(QStringLiteral("title"), QStringLiteral("Rain/Shine: Live?"));
    await(editor()->runMenuValue(QStringLiteral("share")));
    EXPECT_EQ(snackText(), QStringLiteral("Nothing to share yet.")) << "a title alone is no chord sheet";
    setLyrics(QStringLiteral("[G]Rain on the [C]roof"));
    const QString saved = dataDir() + QStringLiteral("/exported.cho");
    scope.files->queueSave(saved);
    await(editor()->runMenuValue(QStringLiteral("export")));
    settle();
    // "/", ":" and "?" each become "_" in the suggested file name and spaces stay, while the title
    // line inside the file keeps the original characters. The single entry also shows that the
    // refused export asked for no file.
    EXPECT_EQ(scope.files->saveCalls(), QStringList{QStringLiteral("Rain_Shine_ Live_.cho")});
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("{title: Rain/Shine: Live?}"));
    await(editor()->runMenuValue(QStringLiteral("share")));
    settle();
    ASSERT_EQ(scope.sharer->copiedTexts().size(), 1);
    // The chords must no longer split the line: "[G]Rain on the [C]roof" has to give "Rain on the
    // roof" unbroken.
    EXPECT_TRUE(scope.sharer->copiedTexts().first().contains(QStringLiteral("Rain on the roof")));
    EXPECT_EQ(scope.setlistController->songById(editor()->song().id), nullptr) << "export and share save nothing";

    const QString id = editor()->song().id;
    click(QStringLiteral("libraryEditor.preview"));
    ASSERT_EQ(scope.log.calls.size(), 1);
    EXPECT_TRUE(scope.log.calls.first().startsWith(QStringLiteral("stageView ") + id + QStringLiteral(" none show")))
        << scope.log.calls.first().toStdString();
}

TEST_F(LibraryEditor, RestoringAVersionKeepsTheReplacedLyricsAndSavesTheChoice)
{
    const auto held = cover(QStringLiteral("Harbour Lights"));
    await(scope.history->snapshot(held->id, QStringLiteral("[C]An older take")));
    countWrites();
    open(held);
    // Not awaited, because the history it opens has to be tapped by the lines below while the
    // action is still running.
    fireAndForget(editor()->runMenuValue(QStringLiteral("history")));
    QWidget* tile = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (tile = find(QStringLiteral("lyricsHistory.tile.0"))) != nullptr; }));
    // The tap lands 20 px below the tile's top edge, not at its centre, and the restore button is
    // looked up in the tile only afterwards.
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, 20));
    settle();
    auto* restore = tile->findChild<QWidget*>(QStringLiteral("lyricsHistory.restore"));
    ASSERT_NE(restore, nullptr);
    QTest::mouseClick(restore, Qt::LeftButton, {}, restore->rect().center());
    ASSERT_TRUE(waitUntil([this] { return lyricsBox()->toPlainText() == QLatin1String("[C]An older take"); }));
    // A restored version counts as an edit, so it goes through the same delay before it is stored.
    advance(SongEditorScreen::kAutosaveMs);
    ASSERT_TRUE(waitUntil([this] { return writes == 1; }));
    EXPECT_EQ(scope.setlistController->songById(held->id)->lyrics, QStringLiteral("[C]An older take"));
    QStringList texts;
    // The replaced lyrics are added, but the restored take gets no second copy: two entries, not
    // three.
    for (const LyricsSnapshot& s : snapshots(held->id))
        texts << s.text;
    EXPECT_EQ(texts, (QStringList{kOpened, QStringLiteral("[C]An older take")})) << "the replaced lyrics come first";
}

TEST_F(LibraryEditor, DeleteAsksThenClosesWithUndo)
{
    const auto held = cover(QStringLiteral("Harbour Lights"));
    auto gig = addGig(QStringLiteral("Friday"), on(3, 13), {row(held)});
    open(held);
    ASSERT_TRUE(editor()->menuValues().contains(QStringLiteral("delete")));
    fireAndForget(editor()->runMenuValue(QStringLiteral("delete")));
    settle();
    EXPECT_EQ(text(QStringLiteral("libraryEditor.deleteDialog.title")), QStringLiteral("Delete song?"));
    click(QStringLiteral("libraryEditor.deleteDialog.cancel"));
    EXPECT_NE(scope.setlistController->songById(held->id), nullptr);

    // Leaves an unsaved edit, with its delay running, for the delete to deal with.
    type(QStringLiteral("title"), QStringLiteral("Typed before deleting"));
    fireAndForget(editor()->runMenuValue(QStringLiteral("delete")));
    settle();
    click(QStringLiteral("libraryEditor.deleteDialog.delete"));
    ASSERT_TRUE(waitUntil([this] { return navigator->top()->name() == QLatin1String("first"); }));
    EXPECT_EQ(scope.setlistController->songById(held->id), nullptr);
    // The delay started by the typing runs out here; a save from it would put the deleted song
    // back.
    advance(SongEditorScreen::kAutosaveMs);
    EXPECT_EQ(scope.setlistController->songById(held->id), nullptr) << "no autosave after deleting";
    EXPECT_EQ(snackText(), QStringLiteral("Song deleted"));
    pressSnackAction();
    ASSERT_TRUE(waitUntil([&] { return scope.setlistController->songById(held->id) != nullptr; }));
    // The undo returns the row to the gig as well as the song to the library.
    EXPECT_EQ(scope.setlistController->setlistById(gig->id)->items.size(), 1);
}

class UnreadableLibrary : public LibraryEditor
{
protected:
    // The flag goes through the constructor because the base loads the stores there; by the time a
    // test body runs, it is too late to break the file.
    UnreadableLibrary() : LibraryEditor(true) {}
};

TEST_F(UnreadableLibrary, RefusesSavesAndSaysSo)
{
    ASSERT_FALSE(scope.setlistController->loaded());
    open(nullptr, SongCategory::covers);
    type(QStringLiteral("title"), QStringLiteral("Paper Boats"));
    advance(SongEditorScreen::kAutosaveMs);
    ASSERT_TRUE(waitUntil([this] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("Your gigs didn’t load, so this wasn’t saved."));
    EXPECT_FALSE(editor()->savedOnce());
    leave();
    // Neither the autosave nor leaving has touched the bytes: a library that could not be read
    // must not be replaced by one holding just the new song.
    EXPECT_EQ(readStore(QStringLiteral("songs.json")), QByteArray("{ not json"));
    EXPECT_EQ(snackText(), QStringLiteral("Your gigs didn’t load, so this wasn’t saved."));
}

TEST_F(LibraryEditor, EditOriginalShowsWhileTheLinkedNoteExists)
{
    auto note = std::make_shared<Note>(Note{.title = QStringLiteral("Harbour Lights")});
    await(scope.notesController->save(note));
    auto own = std::make_shared<Song>(Song{.title = QStringLiteral("Harbour Lights"), .lyrics = kOpened});
    own->sourceNoteId = note->id;
    await(scope.setlistController->saveSong(own));
    open(scope.setlistController->songById(own->id), SongCategory::mySongs);
    auto* edit = find<QWidget>(QStringLiteral("libraryEditor.editOriginal"));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isVisible());
    click(QStringLiteral("libraryEditor.editOriginal"));
    EXPECT_EQ(scope.log.calls, QStringList{QStringLiteral("songEditor ") + note->id});
    // Takes away the blank page from the songEditor route. The editor below stays alive, so edit
    // can still be used after the note is deleted.
    navigator->maybePop();
    settle();

    // The page that is already open has to hide its button when the note goes; one opened later
    // starts with it hidden.
    await(scope.notesController->deleteNote(scope.notesController->byId(note->id)));
    settle();
    EXPECT_FALSE(edit->isVisible());
    open(scope.setlistController->songById(own->id), SongCategory::mySongs);
    EXPECT_FALSE(find<QWidget>(QStringLiteral("libraryEditor.editOriginal"))->isVisible());
}

// "Paste from the internet" opens an empty cover; typing a song and leaving adds it to Covers.
TEST_F(LibraryEditor, PasteFromTheInternetAddsANewCover)
{
    fireAndForget(showAddCoverSheet(firstPage, scope));
    settle();
    QTest::mouseClick(find(QStringLiteral("addCover.paste")), Qt::LeftButton);
    // editor() is null until the song editor is the top page, which makes it a condition to poll.
    ASSERT_TRUE(waitUntil([this] { return editor() != nullptr; }));
    EXPECT_EQ(navigator->top()->name(), QStringLiteral("librarySongEditor"));
    type(QStringLiteral("title"), QStringLiteral("Paper Boats"));
    setLyrics(QStringLiteral("[D]Fold the [G]page"));
    leave();
    ASSERT_TRUE(waitUntil([this] { return !scope.setlistController->covers().isEmpty(); }));
    const auto covers = scope.setlistController->covers();
    ASSERT_EQ(covers.size(), 1);
    EXPECT_EQ(covers.first()->title, QStringLiteral("Paper Boats"));
    EXPECT_EQ(covers.first()->lyrics, QStringLiteral("[D]Fold the [G]page"));
}

TEST_F(LibraryEditor, ReviewPictures)
{
    const QString dir = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
    QDir().mkpath(dir);
    auto held = cover(QStringLiteral("Harbour Lights"),
        QStringLiteral("[Verse]\n[G]Harbour lights are [C]burning low\n[D]Ships come home to the [G]harbour\n\n[Chorus]\n"
                       "[Em]Hold the [C]line, hold the [G]light\n[D]Bring them home to[G]night"));
    held->songKey = QStringLiteral("G");
    held->durationSec = 215;
    await(scope.setlistController->saveSong(held));
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        SCOPED_TRACE(look.name);
        applyReviewLook(*scope.theme, look);
        settle();
        // Each look gets a picture of a new song and one of the stored song, told apart by %1 in
        // the file name. Popping back keeps pages from piling up between them.
        for (const bool filled : {false, true}) {
            open(filled ? scope.setlistController->songById(held->id) : nullptr);
            settle();
            const QString path = dir + QStringLiteral("/setlist-songeditor-%1-%2.png")
                                           .arg(filled ? QStringLiteral("filled") : QStringLiteral("new"), QLatin1String(look.name));
            ASSERT_TRUE(window.grab().save(path)) << path.toStdString();
            navigator->popUntilFirst();
            settle();
        }
    }
    // Puts the shared theme back to a light one, so later tests don't run in the last look.
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
}
