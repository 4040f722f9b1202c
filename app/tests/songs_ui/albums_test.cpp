/*
 * Drives the album screens, from the album grid and tag page to the reorder page, single album
 * pages and the sheet for adding songs, and checks the outcome in the files on disk as well as on
 * screen. Tests fill a library first, push a page onto the navigator, then act through clicks,
 * drags or direct calls. Saving happens asynchronously, so runUntil waits for a file, message or
 * page depth to reach the expected state before the checks. Screens and tests share one notes
 * controller through the scope, so a change made in one place shows up in the others.
 */
#include "songs_home_fixture.h"

#include "features/notes/screens/folder_notes_screen.h"
#include "features/notes/screens/masonry_list.h"
#include "features/notes/screens/note_card.h"
#include "features/notes/screens/notes_list_screen.h"
#include "features/notes/screens/reorder_folders_screen.h"
#include "features/notes/screens/swipe_to_delete.h"
#include "features/notes/screens/tagged_notes_screen.h"
#include "kit/ui/reorderable_list.h"
#include "kit/ui/snack_bar_host.h"

#include <QLineEdit>

namespace {

class AlbumsTest : public SongsUiTest
{
protected:
    NotesListScreen* openAlbums()
    {
        auto* page = new NotesListScreen(scope);
        pushPage(page, QStringLiteral("albums"));
        return page;
    }
    QList<QJsonObject> albumsOnDisk() const { return records(QStringLiteral("folders.json")); }
    // Names come in file order, which need not be the order shown on screen, so tests look for
    // membership in this list and not for position.
    QStringList albumNamesOnDisk() const
    {
        QStringList out;
        for (const auto& o : albumsOnDisk())
            out << o.value(QStringLiteral("name")).toString();
        return out;
    }
    // Fills in the name dialog, which must already be open. The assertion leaves just this helper
    // when the field is missing; the calling test carries on.
    void answerName(const QString& text)
    {
        auto* field = find<QLineEdit>(QStringLiteral("nameDialog.field"));
        ASSERT_NE(field, nullptr);
        field->setText(text);
        click(QStringLiteral("nameDialog.save"));
    }
    // Has three outcomes: an album id, nullopt for a song that is a single, and "<missing>" when
    // the file has no such song. The last keeps a lost song from passing as a single.
    std::optional<QString> folderOf(const QString& noteId) const
    {
        for (const auto& o : records(QStringLiteral("notes.json")))
            if (o.value(QStringLiteral("id")).toString() == noteId) {
                const QJsonValue v = o.value(QStringLiteral("folderId"));
                return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
            }
        return QStringLiteral("<missing>");
    }
};

} // namespace

TEST_F(AlbumsTest, NewAlbumTrimsItsNameOpensItsPageAndABlankNameMakesNothing)
{
    loadAll();
    openAlbums();
    // The Singles card is counted too, so a library without albums shows 1. Reordering, tags and
    // the divider have nothing to act on yet and are absent.
    EXPECT_EQ(textOf(QStringLiteral("albums.count")), QStringLiteral("1"));
    EXPECT_NE(find(QStringLiteral("folderCard.singles")), nullptr);
    EXPECT_NE(find(QStringLiteral("albums.addAlbum")), nullptr);
    EXPECT_EQ(find(QStringLiteral("albums.reorder")), nullptr);
    EXPECT_EQ(find(QStringLiteral("albums.tags")), nullptr);
    EXPECT_EQ(find(QStringLiteral("albums.divider")), nullptr);

    click(QStringLiteral("albums.newAlbum"));
    answerName(QStringLiteral("   "));
    // A blank name produces no event to wait for, so the condition holds from the start. The
    // checks that follow make sure no album was written and no page was opened.
    runUntil([] { return true; });
    EXPECT_TRUE(albumsOnDisk().isEmpty());
    EXPECT_EQ(navigator->depth(), 2);

    click(QStringLiteral("albums.newAlbum"));
    answerName(QStringLiteral("  Demos  "));
    // Waits for both effects, since the file write and the opening of the page need not finish
    // together. Depth 3 is the first page, the album grid and the new album's page.
    runUntil([&] { return !albumsOnDisk().isEmpty() && navigator->depth() == 3; });
    ASSERT_EQ(albumsOnDisk().size(), 1);
    EXPECT_EQ(albumsOnDisk()[0].value(QStringLiteral("name")).toString(), QStringLiteral("Demos"));
    // The default of -1 tells a missing order apart from a true 0.
    EXPECT_EQ(albumsOnDisk()[0].value(QStringLiteral("order")).toInt(-1), 0);
    EXPECT_EQ(textOf(QStringLiteral("folderNotes.bar.title")), QStringLiteral("Demos"));
    EXPECT_EQ(textOf(QStringLiteral("emptyFolder.title")), QStringLiteral("This album is empty"));
    EXPECT_EQ(find(QStringLiteral("folderNotes.sort")), nullptr) << "no sort menu on an empty album";
}

TEST_F(AlbumsTest, CardsCountTheirSongsAndTagsOfEitherCaseListBothSpellings)
{
    seedLibrary(false);
    // Added after the seeding, so no song belongs to it. The expected count of 5 is this album,
    // Singles and three seeded albums.
    const auto empty = addAlbum(QStringLiteral("Empty one"));
    openAlbums();
    EXPECT_EQ(textOf(QStringLiteral("albums.count")), QStringLiteral("5"));
    // The label is searched inside one card because the cards share the name of their count label.
    auto countOf = [&](const QString& card) {
        return find(card)->findChild<QLabel*>(QStringLiteral("folderCard.count"))->text();
    };
    // An album without songs says "Empty" and not "0 songs".
    EXPECT_EQ(countOf(QStringLiteral("folderCard.") + empty->id), QStringLiteral("Empty"));
    EXPECT_EQ(countOf(QStringLiteral("folderCard.") + albums[QStringLiteral("Ballads")]->id), QStringLiteral("2 songs"));
    EXPECT_EQ(countOf(QStringLiteral("folderCard.singles")), QStringLiteral("4 songs"));
    EXPECT_NE(find(QStringLiteral("albums.tag.Rock")), nullptr);
    EXPECT_NE(find(QStringLiteral("albums.tag.rock")), nullptr);
    EXPECT_NE(find(QStringLiteral("albums.reorder")), nullptr);
    EXPECT_NE(find(QStringLiteral("albums.divider")), nullptr);

    // Both spellings have a chip of their own, yet pressing one lists songs tagged with either, as
    // the comparison ignores case.
    click(QStringLiteral("albums.tag.rock"));
    EXPECT_EQ(textOf(QStringLiteral("tagNotes.bar.title")), QStringLiteral("#rock"));
    for (const char* title : {"Harbour lights", "Night drive", "Harbour reprise"})
        EXPECT_NE(find(QStringLiteral("noteCard.") + songs[QString::fromUtf8(title)]->id), nullptr) << title;
    auto* card = find<NoteCard>(QStringLiteral("noteCard.") + songs[QStringLiteral("Harbour reprise")]->id);
    // A song without an album is shown under "Singles" here, because the tag page mixes songs from
    // different places.
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("noteCard.meta.album"))->accessibleName(), QStringLiteral("Singles"));
    EXPECT_EQ(card->menuValues(), (QStringList{"pin", "duplicate", "delete"})) << "no move on the tag page";
}

TEST_F(AlbumsTest, ManageSheetRenamesPinsRestylesAndDeletesWithAnUndoOfExactlyItsSongs)
{
    seedLibrary(false);
    const auto demos = albums[QStringLiteral("Demos")];
    openAlbums();
    click(QStringLiteral("folderCard.%1.manage").arg(demos->id));
    click(QStringLiteral("manageAlbum.rename"));
    answerName(QStringLiteral("  Early demos "));
    runUntil([&] { return albumNamesOnDisk().contains(QStringLiteral("Early demos")); });
    EXPECT_TRUE(albumNamesOnDisk().contains(QStringLiteral("Early demos")));

    // A right click on the card opens the same sheet as its manage button, so both ways in are
    // used in this test.
    rightClick(QStringLiteral("folderCard.") + albums[QStringLiteral("Ballads")]->id);
    click(QStringLiteral("manageAlbum.pin"));
    // A pinned album moves ahead of the others, so the wait looks for Ballads in first place in
    // the controller's list.
    runUntil([&] { return scope.notes().folders().first()->id == albums[QStringLiteral("Ballads")]->id; });
    EXPECT_TRUE(albums[QStringLiteral("Ballads")]->pinned);

    click(QStringLiteral("folderCard.%1.manage").arg(demos->id));
    click(QStringLiteral("manageAlbum.appearance"));
    click(QStringLiteral("appearanceSheet.swatch.1"));
    click(QStringLiteral("appearanceSheet.save"));
    runUntil([&] { return demos->appearance.colorValue.has_value(); });
    // The value is above the largest signed 32-bit number, so it is compared as a 64-bit integer.
    // As a plain int it would turn negative and not match.
    EXPECT_EQ(demos->appearance.colorValue, qint64(0xFF368352));

    click(QStringLiteral("folderCard.%1.manage").arg(demos->id));
    click(QStringLiteral("manageAlbum.delete"));
    // The message uses the new name although demos was fetched before the rename, and it counts
    // the songs that will move to Singles.
    EXPECT_EQ(textOf(QStringLiteral("deleteAlbum.message")),
        QStringLiteral("Delete \"Early demos\"? Its 3 songs will be kept and moved to Singles."));
    click(QStringLiteral("deleteAlbum.confirm"));
    runUntil([&] { return snackText() == QStringLiteral("Album deleted"); });
    EXPECT_FALSE(albumNamesOnDisk().contains(QStringLiteral("Early demos")));
    // Deleting the album keeps its songs: the record is still in the file and has merely lost its
    // folder.
    EXPECT_EQ(folderOf(songs[QStringLiteral("Night drive")]->id), std::nullopt);
    // A song that was a single before stays one after the undo.
    pressSnackAction();
    // The songs are matched against the old id, so the undo has to bring the album back under that
    // same id and not as a new one with an equal name.
    runUntil([&] { return albumNamesOnDisk().contains(QStringLiteral("Early demos")) && folderOf(songs[QStringLiteral("Paper moon")]->id) == demos->id; });
    for (const char* title : {"Harbour lights", "Night drive", "Paper moon"})
        EXPECT_EQ(folderOf(songs[QString::fromUtf8(title)]->id), demos->id) << title;
    // Drift was a single before the deletion. An undo that gathered up whatever is in Singles now
    // would wrongly pull it into the album.
    EXPECT_EQ(folderOf(songs[QStringLiteral("Drift")]->id), std::nullopt);
}

TEST_F(AlbumsTest, ReorderMovesAnAlbumToItsDropIndexAndRenumbersEveryOrder)
{
    loadAll();
    // Created in this order, the albums start as A, B, C. Dropping A one place down must give B =
    // 0, A = 1 and C = 2.
    const auto a = addAlbum(QStringLiteral("A"));
    const auto b = addAlbum(QStringLiteral("B"));
    const auto c = addAlbum(QStringLiteral("C"));
    auto* page = new ReorderFoldersScreen(scope);
    pushPage(page, QStringLiteral("reorder"));
    ASSERT_EQ(page->list()->count(), 3);
    // A dragged by its handle past B's middle and dropped.
    QWidget* handle = find(QStringLiteral("reorderAlbums.%1.handle").arg(a->id));
    ASSERT_NE(handle, nullptr);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // The distance between two row tops includes any gap between them. A quarter of a row is added
    // so that the drop lies past B but short of C: a step of 60 pixels gives 60 + 15 = 75.
    const int rowStep = page->list()->rowAt(1)->y() - page->list()->rowAt(0)->y();
    const int drop = rowStep + rowStep / 4;
    // Taken once, before the first move. Mapping the grip again during the drag would add the
    // row's own travel to the pointer's.
    const QPointF startGlobal = handle->mapToGlobal(QPointF(grip)); // the handle travels with its row
    // Moves in small steps, as a real drag does. The last step can fall short of the target, so
    // the release carries the exact distance: with a drop of 72 the moves end at 70 and the
    // release comes at 72.
    for (int dy = 5; dy <= drop; dy += 5) {
        // The event is built by hand to set the global position separately from the local one,
        // which stays at the grip. No button changes during a move, so the left button appears
        // just among those held down.
        QMouseEvent move(QEvent::MouseMove, QPointF(grip), startGlobal + QPointF(0, dy), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(handle, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(grip), startGlobal + QPointF(0, drop), Qt::LeftButton,
        Qt::NoButton, {});
    QCoreApplication::sendEvent(handle, &release);
    settle();
    // Gives -1 for an unknown album as well as for a missing order, so neither can be taken for
    // first place.
    auto orderOnDisk = [&](const QString& name) {
        for (const auto& o : albumsOnDisk())
            if (o.value(QStringLiteral("name")).toString() == name)
                return o.value(QStringLiteral("order")).toInt(-1);
        return -1;
    };
    runUntil([&] { return orderOnDisk(QStringLiteral("B")) == 0 && orderOnDisk(QStringLiteral("A")) == 1; });
    QStringList byOrder;
    for (const auto& folder : scope.notes().folders())
        byOrder << folder->name;
    EXPECT_EQ(byOrder, (QStringList{"B", "A", "C"}));
    // Compares the order on disk with the one in memory for each album, including C, which was not
    // dragged but must still hold the right number.
    for (const auto& o : albumsOnDisk()) {
        const QString name = o.value(QStringLiteral("name")).toString();
        EXPECT_EQ(o.value(QStringLiteral("order")).toInt(-1), byOrder.indexOf(name)) << name.toStdString();
    }
    // Pinning puts C at the top. The signal then asks to move the second row above it, which the
    // controller must not let overtake a pinned album.
    await(scope.notes().togglePinFolder(c));
    settle();
    emit page->list()->reordered(1, 0);
    runUntil([] { return true; });
    EXPECT_EQ(scope.notes().folders().first()->name, QStringLiteral("C")) << "a pinned album stays first";
    Q_UNUSED(a);
    Q_UNUSED(b);
}

TEST_F(AlbumsTest, AlbumPageDeletesAtOnceFromTheMenuAndAsksOnASwipeFromTheEndEdge)
{
    seedLibrary(false);
    recordRoutes();
    auto* page = new FolderNotesScreen(scope, albums[QStringLiteral("Demos")]->id);
    pushPage(page, QStringLiteral("album"));
    const QString moon = QStringLiteral("noteCard.") + songs[QStringLiteral("Paper moon")]->id;
    // The album page offers "move", which the tag page leaves out.
    EXPECT_EQ(find<NoteCard>(moon)->menuValues(), (QStringList{"pin", "duplicate", "move", "delete"}));

    click(moon + QStringLiteral(".menu"));
    click(QStringLiteral("popupMenu.item.duplicate"));
    runUntil([&] { return snackText() == QStringLiteral("Song duplicated"); });
    EXPECT_EQ(snackText(), QStringLiteral("Song duplicated"));
    // Twelve seeded songs and the copy make 13. The menu deletion brings the count to 12 and the
    // confirmed swipe to 11.
    EXPECT_EQ(records(QStringLiteral("notes.json")).size(), 13);

    click(moon + QStringLiteral(".menu"));
    click(QStringLiteral("popupMenu.item.delete"));
    // The menu deletes without asking, so the wait can start right after the click. It covers both
    // the message and the file.
    runUntil([&] { return snackText() == QStringLiteral("Song deleted") && records(QStringLiteral("notes.json")).size() == 12; });
    EXPECT_EQ(records(QStringLiteral("notes.json")).size(), 12);
    EXPECT_EQ(find(moon), nullptr);

    // A swipe from the end edge asks first; Cancel keeps the song, Delete removes it.
    const QString lights = QStringLiteral("noteCard.") + songs[QStringLiteral("Harbour lights")]->id;
    // Presses 10 pixels from the right edge and drags left by half the card's width: on a card 300
    // pixels wide, from x = 290 to 140. An assertion that fails in here leaves just the lambda.
    auto swipe = [&] {
        QWidget* card = find(lights);
        ASSERT_NE(card, nullptr);
        const QPoint start(card->width() - 10, card->height() - 10);
        QTest::mousePress(card, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start.x() - card->width() / 2, start.y()),
            card->mapToGlobal(QPointF(start.x() - card->width() / 2, start.y())), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(card, &move);
        QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(start.x() - card->width() / 2, start.y()));
        settle();
    };
    swipe();
    ASSERT_NE(find(QStringLiteral("deleteSong.message")), nullptr);
    EXPECT_EQ(textOf(QStringLiteral("deleteSong.message")),
        QStringLiteral("Delete \"Harbour lights\" and any recordings in it? It moves to the Trash for 30 days, so you can bring it back."));
    click(QStringLiteral("deleteSong.cancel"));
    EXPECT_NE(find(lights), nullptr);
    // The card sits inside the swipe wrapper, so its parent holds the sideways offset. Cancelling
    // must bring that back to 0.
    EXPECT_EQ(qobject_cast<SwipeToDelete*>(find(lights)->parentWidget())->offset(), 0) << "it slides back";
    // Clears the earlier "Song deleted" message, because the wait below looks for the same words
    // and would otherwise find the old one. The clock is then moved on before the next swipe.
    snackBars->hideCurrent();
    advance(1000);
    swipe();
    click(QStringLiteral("deleteSong.confirm"));
    runUntil([&] { return snackText() == QStringLiteral("Song deleted") && records(QStringLiteral("notes.json")).size() == 11; });
    EXPECT_EQ(find(lights), nullptr);
    EXPECT_EQ(records(QStringLiteral("notes.json")).size(), 11);

    // Sorting here sorts every list.
    click(QStringLiteral("folderNotes.sort"));
    // Item 2 is sorting by title. The choice is read from the shared controller and not from this
    // page, which is why it applies to the other lists too.
    click(QStringLiteral("popupMenu.item.2"));
    EXPECT_EQ(scope.notes().sort(), NoteSort::title);
}

TEST_F(AlbumsTest, AnAlbumDeletedElsewhereClosesItsPage)
{
    loadAll();
    const auto gone = addAlbum(QStringLiteral("Gone"));
    pushPage(new FolderNotesScreen(scope, gone->id), QStringLiteral("album"));
    EXPECT_EQ(navigator->depth(), 2);
    // The deletion goes through the controller, not the open page, so the page has to notice the
    // loss itself and close, taking the depth from 2 to 1.
    await(scope.notes().deleteFolder(gone));
    runUntil([&] { return navigator->depth() == 1; });
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(AlbumsTest, AddSongsSheetTogglesEachSongBetweenThisAlbumAndWhereItWas)
{
    loadAll();
    const auto a = addAlbum(QStringLiteral("A"));
    const auto b = addAlbum(QStringLiteral("B"));
    // The songs cover the sheet's cases: one from another album, one already in this album, and
    // one with a blank title and no content, which must not be offered.
    const auto fromB = addSong(Note{.title = QStringLiteral("From B"), .folderId = b->id});
    const auto onA = addSong(Note{.title = QStringLiteral("On A"), .folderId = a->id});
    const auto blank = addSong(Note{.title = QStringLiteral(" ")});
    auto* page = new FolderNotesScreen(scope, a->id);
    pushPage(page, QStringLiteral("album"));
    page->openAddSongs();
    settle();
    EXPECT_EQ(textOf(QStringLiteral("albumPicker.title")), QStringLiteral("Add songs to \"A\""));
    EXPECT_EQ(find(QStringLiteral("albumPicker.song.") + blank->id), nullptr) << "empty songs are not listed";
    EXPECT_EQ(textOf(QStringLiteral("albumPicker.song.%1.place").arg(fromB->id)), QStringLiteral("On B"));
    auto* picker = find(QStringLiteral("albumPicker"));
    // The sheet has a message host of its own, found inside the picker. A closed message counts as
    // empty text, so words left over from an earlier tap are not taken for a current message.
    auto sheetText = [&] {
        const SnackBarHandle bar = picker->findChild<SnackBarHost*>()->current();
        return bar.isClosed() ? QString() : bar.text();
    };

    click(QStringLiteral("albumPicker.song.") + fromB->id);
    runUntil([&] { return folderOf(fromB->id) == a->id; });
    EXPECT_EQ(sheetText(), QStringLiteral("Added to \"A\""));
    EXPECT_EQ(snackText(), QString()) << "the message shows inside the sheet";
    // The second tap undoes the first by returning the song to B, so the sheet has to remember
    // where it came from instead of sending it to Singles.
    click(QStringLiteral("albumPicker.song.") + fromB->id);
    runUntil([&] { return folderOf(fromB->id) == b->id; });
    EXPECT_EQ(sheetText(), QStringLiteral("Moved back to \"B\""));

    // This song was already in A when the sheet opened and has no other album to return to, so the
    // tap makes it a single.
    click(QStringLiteral("albumPicker.song.") + onA->id);
    runUntil([&] { return folderOf(onA->id) == std::nullopt; });
    EXPECT_EQ(sheetText(), QStringLiteral("Moved back to Singles"));
    // Undo returns it to where it was just before the tap.
    auto* action = picker->findChild<SnackBarHost*>()->currentBar()->findChild<QAbstractButton*>(QStringLiteral("snackBar.action"));
    // Here the undo restores album A, the song's place before this one tap, and the file must show
    // it there again.
    action->click();
    runUntil([&] { return folderOf(onA->id) == a->id; });
    EXPECT_EQ(folderOf(onA->id), a->id);
}
