/*
 * Checks what NotesController::load() does with records already held in memory, when it writes,
 * and how a failed load blocks later changes. The scripted stores can hold back or fail a load,
 * and they record every save, so the tests can look at the state in the middle of a load and count
 * the writes. The rule running through the tests is that a first successful load merges and a
 * later one replaces.
 */
#include "notes_fixture.h"

using namespace notestest;

namespace {

class NotesLoad : public NotesTest
{
protected:
    // Returns the message of the expected refusal for the caller to compare. Another type of
    // exception passes through, and an operation that succeeds is reported as a failure and gives
    // an empty string.
    template<class T>
    QString expectNotSaved(QCoro::Task<T> task)
    {
        try {
            await(std::move(task));
        } catch (const NotesNotLoadedError& e) {
            return QString::fromUtf8(e.what());
        }
        ADD_FAILURE() << "the operation did not fail";
        return {};
    }
};

TEST_F(NotesLoad, LoadMergesOnlyTheFirstTimeAndRepairsAlbumIdsInMemory)
{
    struct Row {
        const char* name;
        bool loadedBefore; // a first load already ran over {keep}
        QStringList heldBefore;
        QStringList expected;
    };
    const Row rows[] = {
        {"songs made during start-up come after the file's", false, {"new", "b"}, {"a", "b", "dangling", "new"}},
        {"a later load replaces what is held", true, {"new", "b"}, {"a", "b", "dangling"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The stores are shared by both rows, so they are reset before each one.
        noteStore.setRecords({song("keep")});
        folderStore.setRecords({});
        NotesController& notes = make();
        if (row.loadedBefore)
            await(notes.load());
        // In the first row these saves come before any load and in the second after one. That
        // alone decides whether "new" survives the load below.
        for (const QString& id : row.heldBefore)
            await(notes.save(std::make_shared<Note>(song(id, "held " + id))));
        // Taken after the saves above, so that only writes made by the next load are counted.
        const qsizetype savesBefore = noteStore.saves().size();

        Note dangling = song("dangling", "d");
        dangling.folderId = QStringLiteral("gone");
        Note b = song("b", "file b");
        b.folderId = QStringLiteral("f1");
        noteStore.setRecords({song("a", "file a"), b, dangling});
        folderStore.setRecords({album("f1", "One")});
        QSignalSpy changed(&notes, &NotesController::changed);
        await(notes.load());

        EXPECT_EQ(idsOf(notes.heldNotes()), row.expected);
        EXPECT_EQ(str(notes.byId("b")->title), "file b"); // the file's copy wins
        EXPECT_EQ(notes.byId("dangling")->folderId, std::nullopt);
        EXPECT_EQ(notes.byId("b")->folderId, QStringLiteral("f1"));
        EXPECT_EQ(changed.count(), 1);
        EXPECT_TRUE(notes.loaded());
        // A first load writes what was asked for before it; a replacing one writes nothing.
        // The repair reaches the file with the next song write only.
        EXPECT_EQ(noteStore.saves().size(), savesBefore + (row.loadedBefore ? 0 : 1));
        if (row.loadedBefore) {
            // Nothing was written, so the store still has the dangling album id although memory no
            // longer does.
            EXPECT_EQ(noteStore.records()[2].folderId, QStringLiteral("gone"));
        } else {
            // The merging load writes the complete list, so here the repair is stored along with
            // it.
            EXPECT_EQ(idsOf(noteStore.saves().last()), row.expected);
            EXPECT_EQ(noteStore.saves().last()[2].folderId, std::nullopt);
        }
    }
}

TEST_F(NotesLoad, AlbumsMadeBeforeTheFirstLoadAreKeptAfterTheFilesAndWrittenOnce)
{
    folderStore.setRecords({album("f1", "One", 0), album("f2", "Two", 4)});
    NotesController& notes = make();
    // With both stores held, load() stays unfinished and the album below is created in the middle
    // of it.
    folderStore.holdLoads();
    noteStore.holdLoads();
    QCoro::Task<> loading = notes.load();
    const std::shared_ptr<Folder> early = await(notes.createFolder("Early"));
    // No album from the file is known yet, so numbering starts at 0.
    EXPECT_EQ(early->order, 0);
    EXPECT_TRUE(folderStore.saves().isEmpty());

    noteStore.releaseLoads();
    folderStore.releaseLoads();
    await(std::move(loading));
    EXPECT_EQ(idsOf(notes.heldFolders()), QStringList({"f1", "f2", early->id}));
    // The merge renumbers the early album after the highest order in the file, 4 + 1 = 5. The
    // pointer returned earlier sees the change, so it is the same object.
    EXPECT_EQ(early->order, 5);
    ASSERT_EQ(folderStore.saves().size(), 1);
    EXPECT_EQ(idsOf(folderStore.saves()[0]), QStringList({"f1", "f2", early->id}));
    // No song was changed before the load, so the song store gets no write.
    EXPECT_TRUE(noteStore.saves().isEmpty());
}

// After a failed load nothing is written, every change says so, and a later load that works
// writes what was kept in memory.
TEST_F(NotesLoad, AFailedLoadKeepsChangesInMemoryUntilALoadSucceeds)
{
    noteStore.setRecords({song("file", "from the file")});
    folderStore.setRecords({album("f1", "One")});
    // Only the next load fails, which lets the second load() further down succeed without more
    // setup.
    noteStore.failNextLoad(std::make_exception_ptr(std::runtime_error("notes.json: not valid JSON")));
    NotesController& notes = make();
    QSignalSpy failed(&notes, &NotesController::loadFailed);
    EXPECT_THROW(await(notes.load()), std::runtime_error);
    EXPECT_FALSE(notes.loaded());
    EXPECT_EQ(str(notes.loadError()), "notes.json: not valid JSON");
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed[0][0].toString(), QStringLiteral("notes.json: not valid JSON"));
    EXPECT_EQ(folderStore.loadCount(), 0); // albums are read only after the songs

    const QString expected =
        QStringLiteral("Songs could not be loaded (notes.json: not valid JSON); this change is not saved yet.");
    auto fresh = std::make_shared<Note>(song("new", "written meanwhile"));
    EXPECT_EQ(expectNotSaved(notes.save(fresh)), expected);
    // The refused save does not reach the note-changed callback, although the song is kept in
    // memory.
    EXPECT_TRUE(noteChanged.isEmpty());
    EXPECT_EQ(expectNotSaved(notes.createFolder("New")), expected);
    EXPECT_EQ(expectNotSaved(notes.deleteNote(fresh)), expected);
    EXPECT_EQ(idsOf(notes.heldNotes()), QStringList({"new"})); // a refused delete leaves the song
    EXPECT_EQ(notes.heldFolders().size(), 1);
    EXPECT_TRUE(noteStore.saves().isEmpty());
    EXPECT_TRUE(folderStore.saves().isEmpty());

    // This counts as the first successful load, so it merges what was held during the failure.
    await(notes.load());
    EXPECT_TRUE(notes.loaded());
    EXPECT_TRUE(notes.loadError().isEmpty());
    ASSERT_EQ(noteStore.saves().size(), 1);
    EXPECT_EQ(idsOf(noteStore.saves()[0]), QStringList({"file", "new"}));
    ASSERT_EQ(folderStore.saves().size(), 1);
    EXPECT_EQ(folderStore.saves()[0].size(), 2);
    EXPECT_EQ(str(folderStore.saves()[0][1].name), "New");
    // The album from the file has order 0, so the one created meanwhile moves to 1.
    EXPECT_EQ(folderStore.saves()[0][1].order, 1);
}

TEST_F(NotesLoad, AFailedReloadStopsWritesButKeepsTheHeldSongs)
{
    NotesController& notes = loaded({song("a", "a")});
    // Here the songs can be read and only the albums fail, which tests that the new songs are not
    // taken over on their own.
    folderStore.failNextLoad(std::make_exception_ptr(std::runtime_error("folders.json: expected an array")));
    noteStore.setRecords({song("other")});
    EXPECT_THROW(await(notes.load()), std::runtime_error);
    EXPECT_EQ(idsOf(notes.heldNotes()), QStringList({"a"})); // nothing changes unless both reads work
    // loaded() still reports the earlier success, so it does not tell whether changes can be
    // written at the moment.
    EXPECT_TRUE(notes.loaded());
    // The refusal must also hold for a song that was loaded properly before the failed reload.
    EXPECT_FALSE(expectNotSaved(notes.togglePinNote(notes.byId("a"))).isEmpty());
    EXPECT_TRUE(noteStore.saves().isEmpty());
}

} // namespace
