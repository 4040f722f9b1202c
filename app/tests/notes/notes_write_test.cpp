/*
 * Drives the changes a NotesController makes: saving, deleting, restoring, duplicating, moving and
 * reordering. The note store records each written list and can be told to hold or fail a write,
 * which lets a test look at the state in the middle of an operation, while trash entries and
 * recordings are files in the data directory. A store write carries the complete list of songs, so
 * the tests check both how many writes were made and what the list held at the time. noteChanged
 * collects the ids reported by saves; the tests for deleting, duplicating and moving expect it to
 * stay empty.
 */
#include "notes_fixture.h"

#include "core/atomic_file.h"

#include "data/worker_latch.h"

#include <QCoreApplication>

#include <cerrno>

using namespace notestest;

namespace {

class NotesWrites : public NotesTest
{
protected:
    // The fault hook is set through a free function and so outlives the fixture; left in place it
    // would go on failing or blocking writes in later tests.
    void TearDown() override { setAtomicWriteFault({}); }

    QStringList titlesOf(const QList<Note>& saved) const
    {
        QStringList titles;
        for (const Note& n : saved)
            titles.append(n.title);
        return titles;
    }
    Json entryOf(const QString& id) const
    {
        const QByteArray bytes = readFile(data() + QStringLiteral("/trash/") + id + QStringLiteral(".json"));
        return bytes.isEmpty() ? Json() : Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    }
};

TEST_F(NotesWrites, QuickSavesAreWrittenOneAfterAnotherWithTheLatestState)
{
    NotesController& notes = loaded({song("a", "a"), song("b", "b"), song("c", "c")});
    noteStore.holdSaves();
    std::vector<QCoro::Task<>> saves;
    for (const char* id : {"a", "b", "c"}) {
        const std::shared_ptr<Note> n = notes.byId(id);
        n->title = n->title.toUpper();
        // A QCoro task starts running at the call, so the first write has already taken its list
        // when b is changed; that is why the first saved list reads A, b, c.
        saves.push_back(notes.save(n));
    }
    // The first write is under way, the others wait for it.
    EXPECT_EQ(noteStore.saves().size(), 1);
    noteStore.releaseSaves();
    for (QCoro::Task<>& s : saves)
        await(std::move(s));

    ASSERT_EQ(noteStore.saves().size(), 3);
    EXPECT_EQ(titlesOf(noteStore.saves()[0]), QStringList({"A", "b", "c"}));
    EXPECT_EQ(titlesOf(noteStore.saves()[2]), QStringList({"A", "B", "C"}));
    EXPECT_EQ(noteChanged, QStringList({"a", "b", "c"}));
    // Saving stamps the fixture clock's time, day 10, over the day each song had.
    for (const Note& n : noteStore.records())
        EXPECT_EQ(n.updatedAt, day(10)) << str(n.id);
}

TEST_F(NotesWrites, AFailedWriteFailsItsSaveOnlyAndTheNextWriteStillRuns)
{
    NotesController& notes = loaded({song("a", "a"), song("b", "b")});
    noteStore.failNextSave(std::make_exception_ptr(std::runtime_error("disk full")));
    notes.byId("a")->title = QStringLiteral("A1");
    try {
        await(notes.save(notes.byId("a")));
        ADD_FAILURE() << "the save did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
    EXPECT_TRUE(noteChanged.isEmpty());
    EXPECT_EQ(notes.byId("a")->title, QStringLiteral("A1")); // the change stays in memory

    notes.byId("b")->title = QStringLiteral("B1");
    await(notes.save(notes.byId("b")));
    EXPECT_EQ(noteChanged, QStringList({"b"}));
    // A1 reaches the store although its own save failed, since b's write carries the whole list
    // from memory.
    EXPECT_EQ(titlesOf(noteStore.records()), QStringList({"A1", "B1"}));
}

TEST_F(NotesWrites, SavesBeforeTheLoadAreWrittenOnceByIt)
{
    noteStore.setRecords({song("file", "from the file")});
    NotesController& notes = make();
    noteStore.holdLoads();
    QCoro::Task<> loading = notes.load();

    auto fresh = std::make_shared<Note>(song("new", "made at start-up"));
    // Before the load finishes the controller knows only this song; writing that list would
    // replace the stored one. Both saves therefore return without a write, and the load puts its
    // songs in front and writes the result once.
    await(notes.save(fresh));
    await(notes.save(fresh));
    EXPECT_TRUE(noteStore.saves().isEmpty());
    EXPECT_EQ(notes.heldNotes().size(), 1); // appended once
    EXPECT_FALSE(notes.loaded());

    noteStore.releaseLoads();
    await(std::move(loading));
    ASSERT_EQ(noteStore.saves().size(), 1);
    EXPECT_EQ(idsOf(noteStore.saves()[0]), QStringList({"file", "new"}));
    EXPECT_TRUE(folderStore.saves().isEmpty());
}

TEST_F(NotesWrites, DeletingMovesTheSongAndItsRecordingsToTheTrash)
{
    Note blank = song("n1", "   ");
    // The same file is named twice and one name is empty; the trash entry must list a.wav once and
    // skip the empty name.
    blank.attachments = {recording("a.wav"), recording("a.wav"), recording("")};
    NotesController& notes = loaded({song("first"), blank, song("last")});
    writeFile(live("a.wav"), "take");
    QSignalSpy changed(&notes, &NotesController::changed);

    await(notes.deleteNote(notes.byId("n1")));
    EXPECT_EQ(idsOf(notes.heldNotes()), QStringList({"first", "last"}));
    EXPECT_EQ(idsOf(noteStore.records()), QStringList({"first", "last"}));
    const Json entry = entryOf("n1");
    EXPECT_EQ(entry["type"], "note");
    EXPECT_EQ(entry["title"], "Untitled song");
    EXPECT_EQ(entry["audio"].dump(), R"(["a.wav"])");
    EXPECT_EQ(entry["data"]["id"], "n1");
    EXPECT_EQ(readFile(trashed("a.wav")), QByteArray("take"));
    EXPECT_FALSE(QFileInfo::exists(live("a.wav")));
    EXPECT_EQ(changed.count(), 1);

    // Undo, twice: the song comes back once, with its recording.
    const auto restored = std::make_shared<Note>(Note::fromJson(entry["data"]));
    // The song is rebuilt from the trash entry alone, so "data" has to hold what a restore needs.
    // It is appended rather than put back between first and last, and the second call must add
    // nothing.
    await(notes.restore(restored));
    await(notes.restore(restored));
    EXPECT_EQ(idsOf(notes.heldNotes()), QStringList({"first", "last", "n1"}));
    EXPECT_EQ(idsOf(noteStore.records()), QStringList({"first", "last", "n1"}));
    EXPECT_EQ(readFile(live("a.wav")), QByteArray("take"));
    EXPECT_FALSE(QFileInfo::exists(data() + QStringLiteral("/trash/n1.json")));
    EXPECT_TRUE(noteChanged.isEmpty());
}

TEST_F(NotesWrites, ASongWhoseTrashEntryCannotBeWrittenStaysWhereItWas)
{
    Note doomed = song("n1", "Doomed");
    doomed.attachments = {recording("a.wav")};
    NotesController& notes = loaded({song("first"), doomed, song("last")});
    writeFile(live("a.wav"), "take");
    QSignalSpy changed(&notes, &NotesController::changed);
    // Only the step that writes the temporary file fails, with EACCES; 0 lets a step go on.
    setAtomicWriteFault([](AtomicWriteStep step) { return step == AtomicWriteStep::WriteTemp ? EACCES : 0; });

    try {
        await(notes.deleteNote(notes.byId("n1")));
        ADD_FAILURE() << "the delete did not fail";
    } catch (const NoteTrashError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Permission denied"))) << e.what();
    }
    // The song returns to its old index, unlike after an undo. The recording still being live and
    // the store unwritten show that the trash entry has to succeed before either is touched.
    EXPECT_EQ(idsOf(notes.heldNotes()), QStringList({"first", "n1", "last"}));
    EXPECT_EQ(readFile(live("a.wav")), QByteArray("take"));
    EXPECT_FALSE(QFileInfo::exists(trashed("a.wav")));
    EXPECT_TRUE(noteStore.saves().isEmpty());
    EXPECT_EQ(changed.count(), 2); // gone, then back
}

// Undo pressed while the delete is still writing its trash entry.
TEST_F(NotesWrites, AnUndoDuringTheDeleteBringsTheSongBackWithItsRecording)
{
    Note n = song("n1", "Take");
    n.attachments = {recording("a.wav")};
    NotesController& notes = loaded({n});
    writeFile(live("a.wav"), "take");
    WorkerLatch latch;
    const std::function<void()> hold = latch.hook();
    // The hook stops the thread that writes the trash entry, which must be a worker: if it ran on
    // the test's thread, waitUntilHeld below would not be reached.
    setAtomicWriteFault([hold](AtomicWriteStep step) {
        if (step == AtomicWriteStep::WriteTemp)
            hold();
        return 0;
    });

    const std::shared_ptr<Note> held = notes.byId("n1");
    QCoro::Task<> deleting = notes.deleteNote(held);
    // Waiting here makes sure that the restore starts while the delete is inside its write. The
    // release must come before the awaits, or the delete could never finish.
    latch.waitUntilHeld();
    QCoro::Task<> undoing = notes.restore(held);
    latch.release();
    await(std::move(deleting));
    await(std::move(undoing));

    // The undo has to take effect after the delete's own steps. If it ran past them, the delete
    // would still move the recording to the trash afterwards.
    EXPECT_EQ(idsOf(notes.heldNotes()), QStringList({"n1"}));
    EXPECT_EQ(idsOf(noteStore.records()), QStringList({"n1"}));
    EXPECT_EQ(readFile(live("a.wav")), QByteArray("take"));
    EXPECT_FALSE(QFileInfo::exists(trashed("a.wav")));
    EXPECT_FALSE(QFileInfo::exists(data() + QStringLiteral("/trash/n1.json")));
}

TEST_F(NotesWrites, DuplicateCopiesTheSongAndItsRecordingFiles)
{
    Note source = song("src", " Demo ", 1, 2);
    source.body = QStringLiteral("body");
    source.lyrics = QStringLiteral("[C]la");
    source.folderId = QStringLiteral("f1");
    source.key = QStringLiteral("C");
    source.capo = 2;
    source.timeSignature = QStringLiteral("3/4");
    source.tags = {QStringLiteral("x")};
    source.pinned = true;
    source.finished = true;
    source.versions = {NoteVersion{.label = QStringLiteral("v"), .lyrics = QStringLiteral("l"), .savedAt = day(1)}};
    source.writers = {WriterSplit{.name = QStringLiteral("Ann"), .percent = 100}};
    source.attachments = {recording("a.wav"), recording("b.wav")};
    source.attachments[0].durationMs = 1500;
    source.attachments[0].label = QStringLiteral("Chorus");
    NotesController& notes = loaded({source, song("blank", "  ")}, {album("f1", "One")});
    writeFile(live("a.wav"), "A");
    writeFile(live("b.wav"), "B");

    const std::shared_ptr<Note> copy = await(notes.duplicate(notes.byId("src")));
    // The names join the clock's milliseconds with the recording's index, which keeps two files
    // copied at the same instant apart: _0 and _1.
    const QString ms = QString::number(day(10).millisecondsSinceEpoch());
    EXPECT_EQ(str(copy->title), "Demo (copy)");
    EXPECT_NE(copy->id, source.id);
    EXPECT_EQ(copy->body, source.body);
    EXPECT_EQ(copy->lyrics, source.lyrics);
    EXPECT_EQ(copy->folderId, source.folderId);
    EXPECT_EQ(copy->key, source.key);
    EXPECT_EQ(copy->capo, source.capo);
    EXPECT_EQ(copy->timeSignature, source.timeSignature);
    EXPECT_EQ(copy->tags, source.tags);
    // Pin, finished mark, versions and writers stay with the source and are not carried over; key,
    // capo, tags and album are.
    EXPECT_FALSE(copy->pinned);
    EXPECT_FALSE(copy->finished);
    EXPECT_TRUE(copy->versions.isEmpty());
    EXPECT_TRUE(copy->writers.isEmpty());
    EXPECT_EQ(copy->createdAt, day(10));
    EXPECT_EQ(copy->updatedAt, day(10));
    ASSERT_EQ(copy->attachments.size(), 2);
    EXPECT_EQ(str(copy->attachments[0].fileName), str("dup_" + ms + "_0.wav"));
    EXPECT_EQ(str(copy->attachments[1].fileName), str("dup_" + ms + "_1.wav"));
    EXPECT_EQ(copy->attachments[0].durationMs, 1500);
    EXPECT_EQ(copy->attachments[0].label, QStringLiteral("Chorus"));
    EXPECT_NE(copy->attachments[0].id, source.attachments[0].id);
    EXPECT_EQ(readFile(live(copy->attachments[1].fileName)), QByteArray("B"));
    EXPECT_EQ(idsOf(noteStore.records()).last(), copy->id);
    // A blank title becomes "Untitled" here, while the trash entry of such a song says "Untitled
    // song".
    EXPECT_EQ(str(await(notes.duplicate(notes.byId("blank")))->title), "Untitled (copy)");

    // Deleting the copy trashes the copies only.
    await(notes.deleteNote(copy));
    EXPECT_EQ(readFile(live("a.wav")), QByteArray("A"));
    EXPECT_EQ(readFile(live("b.wav")), QByteArray("B"));
    EXPECT_TRUE(QFileInfo::exists(trashed(copy->attachments[0].fileName)));
    EXPECT_TRUE(noteChanged.isEmpty());
}

TEST_F(NotesWrites, MovingPinningAndReorderingRecordings)
{
    Note n = song("n1", "n", 1, 1);
    n.attachments = {recording("a.wav"), recording("b.wav"), recording("c.wav")};
    NotesController& notes = loaded({n}, {album("f1", "One")});
    const std::shared_ptr<Note> held = notes.byId("n1");
    QSignalSpy changed(&notes, &NotesController::changed);

    await(notes.togglePinNote(held));
    EXPECT_TRUE(noteStore.records()[0].pinned);
    // Pinning is written but does not count as an edit: the modified day stays 1, as it does after
    // the reorders below.
    EXPECT_EQ(held->updatedAt, day(1));

    struct Row {
        int from, to;
        QStringList order; // empty: nothing changes
    };
    // The rows build on each other: moving 0 to 2 turns a, b, c into b, c, a, and moving 2 to 0
    // takes a back to the front. The second number is the index after the move, and 3, the count,
    // is already out of range for both.
    const Row rows[] = {
        {0, 2, {"b.wav", "c.wav", "a.wav"}},
        {2, 0, {"a.wav", "b.wav", "c.wav"}},
        {1, 1, {"a.wav", "b.wav", "c.wav"}},
        {-1, 0, {}},
        {0, 3, {}},
        {3, 0, {}},
        {0, -1, {}},
    };
    for (const Row& row : rows) {
        const int signalsBefore = static_cast<int>(changed.count());
        const qsizetype writesBefore = noteStore.saves().size();
        await(notes.reorderAttachments(held, row.from, row.to));
        QStringList names;
        for (const AudioAttachment& a : noteStore.records()[0].attachments)
            names.append(a.fileName);
        if (row.order.isEmpty()) {
            EXPECT_EQ(changed.count(), signalsBefore) << row.from << "→" << row.to;
            EXPECT_EQ(noteStore.saves().size(), writesBefore) << row.from << "→" << row.to;
        } else {
            EXPECT_EQ(names, row.order) << row.from << "→" << row.to;
        }
    }
    EXPECT_EQ(held->updatedAt, day(1));

    // One minute, 60,000 ms, passes so that the stamp set by moveNote, day(10, 1), can be told
    // from day 10.
    clock.advance(60000);
    await(notes.moveNote(held, QStringLiteral("f1")));
    EXPECT_EQ(noteStore.records()[0].folderId, QStringLiteral("f1"));
    EXPECT_EQ(held->updatedAt, day(10, 1));
    await(notes.moveNote(held, std::nullopt));
    EXPECT_EQ(noteStore.records()[0].folderId, std::nullopt);
    EXPECT_TRUE(noteChanged.isEmpty());
}

} // namespace

TEST_F(NotesWrites, SettlingWaitsForEveryQueuedWrite)
{
    NotesController& notes = loaded({song("a", "a"), song("b", "b")});
    noteStore.holdSaves();
    QCoro::Task<> first = notes.save(notes.byId("a"));
    QCoro::Task<> second = notes.save(notes.byId("b"));
    bool settled = false;
    // The coroutine uses the lambda's captures after it suspends, so settle and settled have to
    // outlive it; both live to the end of the test.
    auto settle = [&]() -> QCoro::Task<> {
        co_await notes.settleWrites();
        settled = true;
    };
    QCoro::Task<> settling = settle();
    // Running the event loop gives a wait that ended too early the chance to continue, so that
    // false means something here.
    QCoreApplication::processEvents();
    EXPECT_FALSE(settled);
    noteStore.releaseOneSave();
    QCoreApplication::processEvents();
    // The second write is still queued behind the first.
    EXPECT_FALSE(settled);
    noteStore.releaseSaves();
    await(std::move(settling));
    EXPECT_TRUE(settled);
    EXPECT_EQ(noteStore.saves().size(), 2);
    await(std::move(first));
    await(std::move(second));
}
