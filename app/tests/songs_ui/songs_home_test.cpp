/*
 * Drives the songs home through the window as a user would and compares what it shows with what
 * lies on disk. A test fills or breaks the stores, opens the page, clicks widgets by object name
 * and then reads labels, recorded routes, the snack bar and the JSON files. Saving and deleting
 * finish later than the click, so tests wait with runUntil before they read the result. State
 * carries on within a test: the chosen album, the selection, the query and the snack last from one
 * step to the next, so the order of steps matters.
 */
#include "songs_home_fixture.h"

#include "features/notes/screens/masonry_list.h"
#include "features/notes/screens/song_card.h"
#include "features/notes/screens/songs_widgets.h"
#include "kit/furniture/banner_search_pill.h"
#include "kit/furniture/elided_label.h"
#include "kit/ui/snack_bar_host.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

namespace {

// Adds shorthands for this page on top of the shared fixture. The songs and albums maps it reads
// are keyed by title, and cards and tiles are named after the ids found there.
class SongsHomeTest : public SongsUiTest
{
protected:
    // Turns a title into the card's object name. The title must be one that was seeded, because
    // the looked-up note is dereferenced without a check.
    QString card(const QString& title) const { return QStringLiteral("songCard.") + songs[title]->id; }
    // Replaces the whole query instead of adding to it, then settles so the list has followed. The
    // assertion inside leaves this helper but not the calling test, which goes on after a missing
    // field.
    void type(const QString& text)
    {
        auto* field = find<QLineEdit>(QStringLiteral("searchPill.field"));
        ASSERT_NE(field, nullptr);
        field->setText(text);
        settle();
    }
    // Picks an entry from a card's popup menu. It takes the full object name of the card, and the
    // value is the entry's key, not its label, so it keeps working when the label changes with the
    // song's state.
    void menu(const QString& cardName, const QString& value)
    {
        click(cardName + QStringLiteral(".menu"));
        click(QStringLiteral("popupMenu.item.") + value);
    }
    // Reads the note back from notes.json, not from memory, so it proves what was really written.
    // An id that isn't there gives an empty object, which is how the tests below check that a song
    // is gone.
    QJsonObject stored(const QString& id) const
    {
        for (const QJsonObject& o : records(QStringLiteral("notes.json")))
            if (o.value(QStringLiteral("id")).toString() == id)
                return o;
        return {};
    }
};

} // namespace

TEST_F(SongsHomeTest, HeaderShelvesAndFilterReadTheLibraryAndFollowTheWidth)
{
    seedLibrary();
    SongsHomeScreen* page = openHome();
    EXPECT_EQ(textOf(QStringLiteral("spaceHeader.title")), QStringLiteral("Songs"));
    EXPECT_EQ(textOf(QStringLiteral("spaceHeader.subtitle")), QStringLiteral("Your songs & covers, all in one place"));
    EXPECT_EQ(find<BannerSearchPill>(QStringLiteral("songsHome.search"))->hint(), QStringLiteral("Search songs & lyrics"));
    EXPECT_EQ(textOf(QStringLiteral("songsHome.shelf.mine")), QStringLiteral("My songs (12)"));
    EXPECT_EQ(textOf(QStringLiteral("songsHome.shelf.covers")), QStringLiteral("Covers (3)"));
    EXPECT_EQ(textOf(QStringLiteral("songsHome.filter.all")), QStringLiteral("All"));
    // The two status counts add up to the shelf's count: 8 in progress and 4 finished make the 12
    // songs.
    EXPECT_EQ(textOf(QStringLiteral("songsHome.filter.working")), QStringLiteral("In progress (8)"));
    EXPECT_EQ(textOf(QStringLiteral("songsHome.filter.finished")), QStringLiteral("Finished (4)"));
    EXPECT_EQ(textOf(QStringLiteral("continueCard.title")), QStringLiteral("Second verse"));
    // The count label's name carries no album id, so it is looked up inside the tile that does.
    EXPECT_EQ(find(QStringLiteral("albumShelf.") + albums[QStringLiteral("Demos")]->id)
                  ->findChild<QLabel*>(QStringLiteral("albumTile.count"))->text(),
        QStringLiteral("3 songs"));

    struct Case {
        int width, pad, columns;
    };
    // At 1380 the padding of 230 on both sides leaves 920 for the list, while at 500 the padding
    // is 20 and the list gets 460.
    for (const Case c : {Case{1380, 230, 2}, Case{500, 20, 1}}) {
        SCOPED_TRACE(c.width);
        window.resize(c.width, 720);
        settle();
        settle();
        // The list is fetched again after every resize instead of being held from one width to the
        // next.
        MasonryList* list = page->songList();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->columns(), c.columns);
        EXPECT_EQ(list->mapTo(page, QPoint(0, 0)).x(), c.pad);
        // The right margin is worked out from the list's far edge, so a list that starts in the
        // right place but is too wide or too narrow fails here.
        EXPECT_EQ(page->width() - (list->mapTo(page, QPoint(0, 0)).x() + list->width()), c.pad);
    }

    // Choosing an album counts that album and offers a new song in it.
    EXPECT_FALSE(find(QStringLiteral("songsHome.fab"))->isVisible()) << "no button for All";
    click(QStringLiteral("albumShelf.") + albums[QStringLiteral("Demos")]->id);
    EXPECT_EQ(textOf(QStringLiteral("songsHome.shelf.mine")), QStringLiteral("My songs (3)"));
    // The filter counts follow the album too: one of the three songs in Demos is finished, against
    // four in the whole library.
    EXPECT_EQ(textOf(QStringLiteral("songsHome.filter.finished")), QStringLiteral("Finished (1)"));
    recordRoutes();
    ASSERT_TRUE(find(QStringLiteral("songsHome.fab"))->isVisible());
    EXPECT_EQ(textOf(QStringLiteral("songsHome.fab")), QStringLiteral("Song in album"));
    click(QStringLiteral("songsHome.fab"));
    // Comparing the whole list also proves that the one click pushed one route. The album's id is
    // part of it, so the new song starts out filed in Demos.
    EXPECT_EQ(pushed, QStringList{QStringLiteral("songEditor <new> %1 0").arg(albums[QStringLiteral("Demos")]->id)});
    navigator->pop();
    settle();
    click(QStringLiteral("albumShelf.singles"));
    EXPECT_FALSE(find(QStringLiteral("songsHome.fab"))->isVisible()) << "no button for Singles";
}

TEST_F(SongsHomeTest, SearchListsEveryAlbumAndStatusAndCoversMatchOnlyByTitle)
{
    seedLibrary();
    SongsHomeScreen* page = openHome();
    // An album and a status are chosen first so that the search has something to ignore. The
    // results below have to come from outside both.
    click(QStringLiteral("albumShelf.") + albums[QStringLiteral("Live set")]->id);
    click(QStringLiteral("songsHome.filter.finished"));
    type(QStringLiteral("harbour"));
    EXPECT_EQ(find(QStringLiteral("continueCard")), nullptr);
    EXPECT_EQ(find(QStringLiteral("albumShelf")), nullptr);
    EXPECT_EQ(find(QStringLiteral("songsHome.filter")), nullptr);
    // Second verse has no "harbour" in its title, so it can be found only through another field of
    // the song.
    for (const char* title : {"Harbour lights", "Harbour reprise", "Second verse"})
        EXPECT_NE(find(card(QString::fromUtf8(title))), nullptr) << title;
    EXPECT_EQ(textOf(QStringLiteral("songsHome.shelf.mine")), QStringLiteral("My songs (3)")) << "the chosen album's count";

    type(QStringLiteral("xyz"));
    EXPECT_EQ(textOf(QStringLiteral("noMatches.title")), QStringLiteral("No matches for “xyz”"));
    EXPECT_EQ(textOf(QStringLiteral("noMatches.message")), QStringLiteral("Try a different word, or check the other shelf."));

    type(QStringLiteral("various")); // every cover's artist, no title
    click(QStringLiteral("songsHome.shelf.covers"));
    EXPECT_EQ(find<BannerSearchPill>(QStringLiteral("songsHome.search"))->hint(), QStringLiteral("Search covers"));
    EXPECT_EQ(page->query(), QStringLiteral("various")) << "the query survives the shelf switch";
    EXPECT_NE(find(QStringLiteral("noMatches")), nullptr) << "the artist is not searched";
    // The shelf's count stays at three although the query matches no cover, because it counts the
    // shelf and not the results.
    EXPECT_EQ(textOf(QStringLiteral("songsHome.shelf.covers")), QStringLiteral("Covers (3)"));
    // Part of a title in lower case is enough: "jole" finds Jolene and leaves the second cover
    // out.
    type(QStringLiteral("jole"));
    EXPECT_NE(find(QStringLiteral("songTile.") + covers[0]->id), nullptr);
    EXPECT_EQ(find(QStringLiteral("songTile.") + covers[1]->id), nullptr);
}

TEST_F(SongsHomeTest, EmptyPanelsSayWhyNothingIsListed)
{
    // Loading with nothing seeded gives a library that is ready but empty. Without the load the
    // page would still show its progress indicator instead of an empty panel.
    loadAll();
    recordRoutes();
    openHome();
    EXPECT_EQ(textOf(QStringLiteral("emptySongs.title")), QStringLiteral("Write your first song"));
    click(QStringLiteral("songsHome.shelf.covers"));
    EXPECT_EQ(textOf(QStringLiteral("emptyCovers.title")), QStringLiteral("No covers yet"));
    click(QStringLiteral("emptyCovers.action"));
    EXPECT_EQ(pushed, QStringList{QStringLiteral("addCover 1")});
    click(QStringLiteral("songsHome.shelf.mine"));

    const auto demos = addAlbum(QStringLiteral("Demos"));
    const auto other = addAlbum(QStringLiteral("Other"));
    // With one song filed elsewhere the library is no longer empty, so the panel has to explain
    // the chosen shelf instead of inviting a first song.
    addSong(Note{.title = QStringLiteral("Filed"), .folderId = other->id});
    // The albums were added while the page was open, so it has to catch up before their tiles can
    // be clicked.
    settle();
    click(QStringLiteral("albumShelf.singles"));
    EXPECT_EQ(textOf(QStringLiteral("emptySongs.title")), QStringLiteral("No singles right now"));
    click(QStringLiteral("albumShelf.") + demos->id);
    EXPECT_EQ(textOf(QStringLiteral("emptySongs.title")), QStringLiteral("Nothing in “Demos” yet"));
    EXPECT_EQ(find(QStringLiteral("albumShelf.") + demos->id)->findChild<QLabel*>(QStringLiteral("albumTile.count"))->text(),
        QStringLiteral("0 songs"));
}

TEST_F(SongsHomeTest, CardMenuMarksFinishedAndBackAndRecordADemoNeedsWords)
{
    loadAll();
    // The spaces around the title are deliberate: the snack texts below expect it trimmed.
    const auto song = addSong(Note{.title = QStringLiteral(" Tide "), .lyrics = QStringLiteral("come in")});
    // A title of blanks and no body count as nothing to record, and the tag added next must not
    // change that.
    const auto concepts = addSong(Note{.title = QStringLiteral("   "), .body = QString()});
    concepts->tags = {QStringLiteral("idea")};
    recordRoutes();
    openHome();
    menu(QStringLiteral("songCard.") + song->id, QStringLiteral("finish"));
    runUntil([&] { return !snackText().isEmpty(); });
    EXPECT_EQ(snackText(), QStringLiteral("🎉 “Tide” marked as finished"));
    EXPECT_TRUE(stored(song->id).value(QStringLiteral("finished")).toBool());
    // The old snack has to be gone before the next action, because the next wait asks for any
    // non-empty text and would be satisfied by this one.
    advance(2000);
    EXPECT_EQ(snackText(), QString()) << "shown for 2 s";

    // The menu is opened by hand here so that the entry's label can be read between the two
    // clicks. The key stays "finish" in both directions.
    click(QStringLiteral("songCard.%1.menu").arg(song->id));
    EXPECT_EQ(textOf(QStringLiteral("popupMenu.item.finish.label")), QStringLiteral("Mark as in progress"));
    click(QStringLiteral("popupMenu.item.finish"));
    runUntil([&] { return !snackText().isEmpty(); });
    EXPECT_EQ(snackText(), QStringLiteral("“Tide” back in progress"));
    EXPECT_FALSE(stored(song->id).value(QStringLiteral("finished")).toBool());

    // The raw bytes are kept so that any rewrite of the projects file shows up, even one that adds
    // no project.
    const QByteArray projectsBefore = readStore(QStringLiteral("performances.json"));
    menu(QStringLiteral("songCard.") + concepts->id, QStringLiteral("studio"));
    // The exact text is compared, so the snack left from the step before cannot pass for this
    // refusal.
    EXPECT_EQ(snackText(), QStringLiteral("Add a title, some lyrics, or a recording first."));
    EXPECT_EQ(readStore(QStringLiteral("performances.json")), projectsBefore) << "nothing written";
    EXPECT_TRUE(pushed.isEmpty());

    // This song has a title and lyrics, so the same menu entry now goes through and creates a
    // single project.
    menu(QStringLiteral("songCard.") + song->id, QStringLiteral("studio"));
    runUntil([&] { return !pushed.isEmpty(); });
    EXPECT_EQ(pushed, QStringList{QStringLiteral("demoProject")});
    EXPECT_EQ(scope.performances().projects().size(), 1);
}

TEST_F(SongsHomeTest, PressAndHoldSelectsAndBulkDeleteAlwaysSpeaksInPluralAndUndoes)
{
    seedLibrary();
    SongsHomeScreen* page = openHome();
    // The return value tells the caller whether the page used the back step. It is false with
    // nothing selected and true once there was a selection to clear, as the end of this test
    // shows.
    EXPECT_FALSE(page->handleBack()) << "nothing selected";
    pressAndHold(card(QStringLiteral("Night drive")));
    EXPECT_EQ(textOf(QStringLiteral("songsHome.selection.title")), QStringLiteral("1 selected"));
    EXPECT_EQ(find(QStringLiteral("songsHome.header")), nullptr) << "the bar replaces the header";
    // The cast is unchecked and relies on the "songCard." names belonging to SongCard widgets.
    EXPECT_TRUE(static_cast<SongCard*>(find(card(QStringLiteral("Night drive"))))->badge()->isSelected());

    click(QStringLiteral("songsHome.selection.delete"));
    EXPECT_EQ(textOf(QStringLiteral("bulkDelete.title")), QStringLiteral("Delete 1 songs?"));
    EXPECT_EQ(textOf(QStringLiteral("bulkDelete.message")),
        QStringLiteral("Their lyrics and recordings are removed. You can undo right after."));
    click(QStringLiteral("bulkDelete.confirm"));
    runUntil([&] { return !snackText().isEmpty(); });
    EXPECT_EQ(snackText(), QStringLiteral("1 songs deleted"));
    EXPECT_TRUE(page->selection().isEmpty());
    EXPECT_TRUE(stored(songs[QStringLiteral("Night drive")]->id).isEmpty());
    const QString recordings = dataDir() + QStringLiteral("/recordings/");
    // The file names come from the note still held in the songs map, since the stored copy is gone
    // by now. The song needs at least two recordings for these indexes.
    const QStringList takes{songs[QStringLiteral("Night drive")]->attachments[0].fileName,
        songs[QStringLiteral("Night drive")]->attachments[1].fileName};
    EXPECT_FALSE(QFile::exists(recordings + takes[0])) << "the recordings went to the trash";

    pressSnackAction();
    // Undo brings back the note and its files, so the wait covers both before anything is counted.
    runUntil([&] { return !stored(songs[QStringLiteral("Night drive")]->id).isEmpty() && QFile::exists(recordings + takes[1]); });
    int copies = 0;
    // The comparison is evaluated before the addition and counts as 0 or 1, so this adds one for
    // each stored note with that id. A note restored twice would give 2.
    for (const QJsonObject& o : records(QStringLiteral("notes.json")))
        copies += o.value(QStringLiteral("id")).toString() == songs[QStringLiteral("Night drive")]->id;
    EXPECT_EQ(copies, 1) << "back once";
    EXPECT_TRUE(QFile::exists(recordings + takes[0]));
    EXPECT_TRUE(QFile::exists(recordings + takes[1]));

    // Two songs chosen under All, then another album: Delete removes both though neither shows.
    pressAndHold(card(QStringLiteral("Salt")));
    pressAndHold(card(QStringLiteral("Drift")));
    click(QStringLiteral("albumShelf.") + albums[QStringLiteral("Demos")]->id);
    EXPECT_EQ(textOf(QStringLiteral("songsHome.selection.title")), QStringLiteral("2 selected"));
    EXPECT_EQ(page->selection().size(), 2);
    click(QStringLiteral("songsHome.selection.delete"));
    click(QStringLiteral("bulkDelete.confirm"));
    // Waiting for the full text keeps a leftover snack from the first delete from ending the wait
    // early.
    runUntil([&] { return snackText() == QStringLiteral("2 songs deleted"); });
    EXPECT_TRUE(stored(songs[QStringLiteral("Salt")]->id).isEmpty());
    EXPECT_TRUE(stored(songs[QStringLiteral("Drift")]->id).isEmpty());
    // Twelve songs less these two leaves ten, which also confirms that the undone delete cost
    // nothing.
    EXPECT_EQ(records(QStringLiteral("notes.json")).size(), 10);

    pressAndHold(card(QStringLiteral("Paper moon")));
    EXPECT_TRUE(page->handleBack());
    settle();
    EXPECT_TRUE(page->selection().isEmpty());
    EXPECT_NE(find(QStringLiteral("songsHome.header")), nullptr);
}

TEST_F(SongsHomeTest, BulkFinishWritesOnlyWhatChangesAndBulkMoveFilesTheSelection)
{
    seedLibrary();
    SongsHomeScreen* page = openHome();
    pressAndHold(card(QStringLiteral("Night drive")));
    pressAndHold(card(QStringLiteral("Salt")));
    // Taken after the songs are selected and before the button is pressed, so a difference can
    // come only from the bulk action.
    const QByteArray before = readStore(QStringLiteral("notes.json"));
    click(QStringLiteral("songsHome.selection.finish"));
    // The cleared selection is the sign that the action has ended.
    runUntil([&] { return page->selection().isEmpty(); });
    EXPECT_EQ(readStore(QStringLiteral("notes.json")), before) << "both were finished already";
    EXPECT_NE(find(QStringLiteral("songsHome.header")), nullptr);

    // A tap while selecting toggles instead of opening.
    recordRoutes();
    pressAndHold(card(QStringLiteral("Paper moon")));
    // The first card was held and this one is merely clicked, yet both count as selected. A click
    // that opened the song would leave a route in pushed.
    click(card(QStringLiteral("Harbour lights")));
    EXPECT_TRUE(pushed.isEmpty());
    EXPECT_EQ(page->selection().size(), 2);

    click(QStringLiteral("songsHome.selection.move"));
    QTest::keyClick(find(QStringLiteral("folderPicker")), Qt::Key_Escape);
    settle();
    EXPECT_EQ(page->selection().size(), 2) << "a dismissed sheet keeps the selection";

    click(QStringLiteral("songsHome.selection.move"));
    click(QStringLiteral("folderPicker.singles"));
    runUntil([&] { return page->selection().isEmpty(); });
    // Filing under Singles stores an explicit null. A missing key is undefined in Qt's JSON and
    // not null, so a note that vanished or lost the field fails too.
    for (const char* title : {"Paper moon", "Harbour lights"})
        EXPECT_TRUE(stored(songs[QString::fromUtf8(title)]->id).value(QStringLiteral("folderId")).isNull()) << title;
    // Night drive was in the earlier selection, which the finish action cleared, so the move must
    // leave it in its album.
    EXPECT_EQ(stored(songs[QStringLiteral("Night drive")]->id).value(QStringLiteral("folderId")).toString(),
        albums[QStringLiteral("Demos")]->id);
}

TEST_F(SongsHomeTest, CoversOpenOnStageEditInTheLibraryAndDeleteWithTheirSetlistRows)
{
    seedLibrary();
    recordRoutes();
    openHome();
    click(QStringLiteral("songsHome.shelf.covers"));
    EXPECT_EQ(textOf(QStringLiteral("songsHome.fab")), QStringLiteral("Add cover"));
    click(QStringLiteral("songTile.") + covers[0]->id);
    // Taking the route out of the list leaves it empty for the next step. The list must not be
    // empty when takeFirst is called.
    EXPECT_EQ(pushed.takeFirst(), QStringLiteral("stageView Jolene none 0 0"));
    navigator->pop();
    settle();
    click(QStringLiteral("songsHome.cover.%1.menu").arg(covers[0]->id));
    click(QStringLiteral("popupMenu.item.edit"));
    EXPECT_EQ(pushed.takeFirst(), QStringLiteral("librarySongEditor Jolene covers"));
    navigator->pop();
    settle();

    click(QStringLiteral("songsHome.cover.%1.menu").arg(covers[0]->id));
    click(QStringLiteral("popupMenu.item.delete"));
    EXPECT_EQ(textOf(QStringLiteral("deleteCover.title")), QStringLiteral("Delete cover?"));
    EXPECT_EQ(textOf(QStringLiteral("deleteCover.message")),
        QStringLiteral("Delete \"Jolene\"? It will also be removed from any setlists it’s in."));
    click(QStringLiteral("deleteCover.confirm"));
    // Counts the setlist's entries on disk under both keys, where an absent key adds 0. A setlist
    // that cannot be found gives -1, so losing the whole setlist is not mistaken for an empty one.
    // The cast gives both returns the same type, which the lambda needs.
    auto rowsOfFriday = [&] {
        for (const QJsonObject& o : records(QStringLiteral("setlists.json")))
            if (o.value(QStringLiteral("id")).toString() == friday->id)
                return o.value(QStringLiteral("items")).toArray().size() + o.value(QStringLiteral("rows")).toArray().size();
        return qsizetype(-1);
    };
    // The snack and the setlist file are separate results, so the wait asks for both instead of
    // relying on which comes first.
    runUntil([&] { return snackText() == QStringLiteral("Cover deleted") && rowsOfFriday() == 0; });
    EXPECT_EQ(rowsOfFriday(), 0);
    EXPECT_EQ(find(QStringLiteral("songTile.") + covers[0]->id), nullptr);
    pressSnackAction();
    runUntil([&] { return rowsOfFriday() == 1; });
    EXPECT_EQ(rowsOfFriday(), 1) << "the setlist row is back";
    settle();
    EXPECT_NE(find(QStringLiteral("songTile.") + covers[0]->id), nullptr);
}

TEST_F(SongsHomeTest, UnreadableNotesShowTheReasonAndChangeNothingOnDisk)
{
    // This is valid JSON of the wrong shape, since the title is a number. The albums file is valid
    // and empty, so the failure can come only from the notes.
    writeStore(QStringLiteral("notes.json"), "[{\"title\": 5}]");
    writeStore(QStringLiteral("folders.json"), "[]");
    // Read before the load, so that a rewrite during loading would be noticed as well.
    const QByteArray notesBefore = readStore(QStringLiteral("notes.json"));
    loadAll();
    openHome();
    const QString error = textOf(QStringLiteral("songsHome.loadError"));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Your songs couldn’t be read: "))) << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral(" Nothing was changed on disk.")));
    EXPECT_EQ(find(QStringLiteral("songsHome.list")), nullptr);
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("songsHome.sort"))->isEnabled());
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("songsHome.import"))->isEnabled());
    type(QStringLiteral("anything"));
    // QAbstractButton::click does nothing on a disabled button, so no file dialog may have been
    // asked for.
    find<QAbstractButton>(QStringLiteral("songsHome.import"))->click();
    settle();
    EXPECT_TRUE(scope.files->openCalls().isEmpty());
    // Saving has to be refused while the notes are unread, because writing now would replace a
    // file whose contents were never taken in.
    EXPECT_THROW(await(scope.notes().save(std::make_shared<Note>())), NotesNotLoadedError);
    settle();
    EXPECT_EQ(find(QStringLiteral("songsHome.list")), nullptr) << "still no list";
    EXPECT_EQ(readStore(QStringLiteral("notes.json")), notesBefore);
    EXPECT_EQ(readStore(QStringLiteral("folders.json")), QByteArray("[]"));
}

TEST_F(SongsHomeTest, ADeleteThatCannotReachTheTrashSaysSoAndKeepsTheSong)
{
    loadAll();
    Note note{.title = QStringLiteral("Keeper")};
    AudioAttachment take;
    take.fileName = makeRecording(QStringLiteral("keep.wav"));
    note.attachments << take;
    const auto song = addSong(note);
    // A file where the trash folder should be: nothing can be written into it.
    QDir(dataDir()).removeRecursively();
    QDir().mkpath(dataDir() + QStringLiteral("/recordings"));
    writeStore(QStringLiteral("trash"), "not a folder");
    makeRecording(QStringLiteral("keep.wav"));
    await(scope.notes().save(song));
    openHome();
    menu(QStringLiteral("songCard.") + song->id, QStringLiteral("delete"));
    runUntil([&] { return !snackText().isEmpty(); });
    EXPECT_TRUE(snackText().startsWith(QStringLiteral("Couldn’t save your songs: "))) << snackText().toStdString();
    EXPECT_FALSE(snackText().contains(QStringLiteral("Song deleted")));
    EXPECT_NE(find(QStringLiteral("songCard.") + song->id), nullptr) << "still listed";
    EXPECT_FALSE(stored(song->id).isEmpty());
    // The recording must still be in its place, so a failed delete leaves neither half of the song
    // missing.
    EXPECT_TRUE(QFile::exists(dataDir() + QStringLiteral("/recordings/keep.wav")));
}

TEST_F(SongsHomeTest, TheHomeWaitsForTheSongsAndLongTitlesNeverWidenIt)
{
    // Opened before loadAll on purpose: the page has to show progress first and then pick up the
    // load while it is open.
    SongsHomeScreen* page = openHome();
    EXPECT_NE(find(QStringLiteral("songsHome.progress")), nullptr);
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("songsHome.sort"))->isEnabled());
    loadAll();
    // The repeated part alone is 372 characters, far more than a card can show, and the ending
    // adds an emoji and right-to-left text.
    const QString longTitle = QStringLiteral("A very long title that goes on ").repeated(12) + QStringLiteral("🎸 مرحبا");
    const auto song = addSong(Note{.title = longTitle, .lyrics = QStringLiteral("x").repeated(2000)});
    settle();
    EXPECT_EQ(find(QStringLiteral("songsHome.progress")), nullptr);
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("songsHome.sort"))->isEnabled()) << "the header follows the load";
    window.resize(500, 720);
    settle();
    settle();
    // This local hides the fixture's card() helper for the rest of the test.
    QWidget* card = find(QStringLiteral("songCard.") + song->id);
    ASSERT_NE(card, nullptr);
    // The card's right edge is mapped to the page and must stay clear of the 20 pixel side
    // padding, so on a page 500 wide it may reach 480 at most.
    EXPECT_LE(card->mapTo(page, QPoint(card->width(), 0)).x(), page->width() - 20);
    auto* title = card->findChild<ElidedLabel*>(QStringLiteral("songCard.title"));
    EXPECT_TRUE(title->isElided());
    EXPECT_EQ(title->text(), longTitle) << "shown as plain text, cut only when drawn";
}
