/*
 * Runs the album operations of NotesController against in-memory stores and checks the shown
 * order, the stored order numbers, the result and how often each store was written. A table drives
 * one operation per row over the same small library, which is loaded anew for every row. Two
 * further tests follow an album through deletion and restoring, and check the numbering when there
 * are no albums yet.
 */
#include "notes_fixture.h"

using namespace notestest;

namespace {

// Gives operations without a result the same return type as deleteFolder(), so that one Op type
// fits the whole table. The task is taken by value and so stays alive in this coroutine until it
// has finished.
QCoro::Task<QStringList> noIds(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return QStringList();
}

class NotesAlbums : public NotesTest
{
protected:
    // Albums A, B, C of orders 0, 1, 5; songs b1..b3 in B, one single.
    NotesController& library()
    {
        // The song "single" stands between b2 and b3, so picking out the songs of B has to go by
        // album and not by a run of neighbours.
        QList<Note> songs = {song("b1"), song("b2"), song("single"), song("b3")};
        for (Note& n : songs)
            if (n.id.startsWith(QLatin1Char('b')))
                n.folderId = QStringLiteral("B");
        return loaded(songs, {album("A", "A", 0), album("B", "B", 1), album("C", "C", 5)});
    }
    static QStringList names(const RecordList<Folder>& folders)
    {
        QStringList out;
        for (const auto& f : folders)
            out.append(f->name);
        return out;
    }
    static QStringList names(const QList<Folder>& folders)
    {
        QStringList out;
        for (const Folder& f : folders)
            out.append(f.name);
        return out;
    }
    // Lists the order numbers in the sequence the albums are shown. They need not rise: with C
    // pinned the result is 5, 0, 1.
    static QList<qint64> orders(const RecordList<Folder>& folders)
    {
        QList<qint64> out;
        for (const auto& f : folders)
            out.append(f->order);
        return out;
    }
};

TEST_F(NotesAlbums, EachOperationChangesOrdersAndWritesItsStores)
{
    using Op = std::function<QCoro::Task<QStringList>(NotesController&)>;
    struct Row {
        const char* name;
        Op op;
        QStringList shown; // folders() names
        QList<qint64> orders;
        QStringList answer;
        int folderWrites, noteWrites;
    };
    // A move renumbers all albums from 0, which turns 0, 1, 5 into 0, 1, 2, whereas pinning and
    // deleting leave the gaps. A move with an index out of range writes nothing. Restoring an
    // album that still exists adds no second copy, yet writes both stores.
    const Row rows[] = {
        {"create takes the trimmed name and the next order",
         [](NotesController& c) -> QCoro::Task<QStringList> {
             // The new order is one above the highest, 5 + 1 = 6, and not the number of albums.
             const std::shared_ptr<Folder> f = co_await c.createFolder("  Demos  ");
             co_return QStringList{f->name};
         },
         {"A", "B", "C", "Demos"}, {0, 1, 5, 6}, {"Demos"}, 1, 0},
        {"rename", [](NotesController& c) { return noIds(c.renameFolder(c.folderById("B"), " Bee ")); },
         {"A", "Bee", "C"}, {0, 1, 5}, {}, 1, 0},
        {"pin puts it first", [](NotesController& c) { return noIds(c.togglePinFolder(c.folderById("C"))); },
         {"C", "A", "B"}, {5, 0, 1}, {}, 1, 0},
        {"look", [](NotesController& c) {
             return noIds(c.setFolderAppearance(c.folderById("A"), Appearance{.iconKey = QStringLiteral("mic")}));
         },
         {"A", "B", "C"}, {0, 1, 5}, {}, 1, 0},
        {"move A to index 1", [](NotesController& c) { return noIds(c.reorderFolders(0, 1)); }, {"B", "A", "C"},
         {0, 1, 2}, {}, 1, 0},
        {"move C to index 0", [](NotesController& c) { return noIds(c.reorderFolders(2, 0)); }, {"C", "A", "B"},
         {0, 1, 2}, {}, 1, 0},
        {"a pinned album stays first",
         [](NotesController& c) -> QCoro::Task<QStringList> {
             co_await c.togglePinFolder(c.folderById("C"));
             // The shown list is C, A, B at this point. Moving index 2 to 0 gives B, C, A with
             // orders 0, 1, 2, and the pin then lifts C to the front, so the orders read 1, 0, 2.
             co_await c.reorderFolders(2, 0); // B above the pinned C
             co_return QStringList();
         },
         {"C", "B", "A"}, {1, 0, 2}, {}, 2, 0},
        {"an index past the end", [](NotesController& c) { return noIds(c.reorderFolders(0, 3)); }, {"A", "B", "C"},
         {0, 1, 5}, {}, 0, 0},
        {"a negative index", [](NotesController& c) { return noIds(c.reorderFolders(-1, 0)); }, {"A", "B", "C"},
         {0, 1, 5}, {}, 0, 0},
        {"delete an empty album", [](NotesController& c) { return c.deleteFolder(c.folderById("C")); }, {"A", "B"},
         {0, 1}, {}, 1, 0},
        {"delete an album with songs", [](NotesController& c) { return c.deleteFolder(c.folderById("B")); },
         {"A", "C"}, {0, 5}, {"b1", "b2", "b3"}, 1, 1},
        {"restore an album that is still there",
         [](NotesController& c) { return noIds(c.restoreFolder(c.folderById("C"), {})); }, {"A", "B", "C"},
         {0, 1, 5}, {}, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NotesController& notes = library();
        // The stores live as long as the test and keep the saves of earlier rows, so only the
        // difference counts.
        const qsizetype folderSaves = folderStore.saves().size(), noteSaves = noteStore.saves().size();
        // The spy is attached after library() has loaded, so the signal of the load is not
        // counted.
        QSignalSpy changed(&notes, &NotesController::changed);
        EXPECT_EQ(await(row.op(notes)), row.answer);
        EXPECT_EQ(names(notes.folders()), row.shown);
        EXPECT_EQ(orders(notes.folders()), row.orders);
        EXPECT_EQ(folderStore.saves().size() - folderSaves, row.folderWrites);
        EXPECT_EQ(noteStore.saves().size() - noteSaves, row.noteWrites);
        EXPECT_EQ(changed.isEmpty(), row.folderWrites == 0);
        if (row.folderWrites > 0) {
            // Compared with the held list and not the shown one, which is sorted by pin and order.
            EXPECT_EQ(names(folderStore.records()), names(notes.heldFolders()));
        }
    }
}

// Deleting an album with three songs and taking it back: the songs are singles in between and
// their change times never move.
TEST_F(NotesAlbums, DeleteAndRestoreRoundTrip)
{
    NotesController& notes = library();
    clock.advance(3600000);
    // Keep the pointer: after the deletion folderById() returns null, and the restore needs the
    // album itself.
    const std::shared_ptr<Folder> b = notes.folderById("B");
    const QStringList ids = await(notes.deleteFolder(b));
    EXPECT_EQ(notes.noteCountIn(std::nullopt), 4);
    EXPECT_EQ(notes.folderById("B"), nullptr);

    // The ids from the deletion tell the restore which songs to put back into the album.
    await(notes.restoreFolder(b, ids));
    EXPECT_EQ(notes.noteCountIn(std::nullopt), 1);
    EXPECT_EQ(notes.noteCountIn(QStringLiteral("B")), 3);
    EXPECT_EQ(names(notes.folders()), QStringList({"A", "B", "C"}));
    for (const Note& n : noteStore.records())
        EXPECT_EQ(n.updatedAt, day(1)) << str(n.id);
    // The restored album goes to the end of the file, while folders() shows it between A and C by
    // its kept order of 1.
    EXPECT_EQ(names(folderStore.records()), QStringList({"A", "C", "B"}));
}

TEST_F(NotesAlbums, TheFirstAlbumGetsOrderZero)
{
    NotesController& notes = loaded();
    EXPECT_EQ(await(notes.createFolder(" First "))->order, 0);
    EXPECT_EQ(await(notes.createFolder("Second"))->order, 1);
}

} // namespace
