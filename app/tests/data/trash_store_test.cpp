/*
 * Puts records and their recordings into the trash of a temporary data folder, then lists, takes
 * back, purges or deletes them and checks the files on disk. An entry is one JSON file named after
 * its id; recordings move between recordings/ and trash/recordings/. A manual clock sets the
 * deletion times, and lines tagged [trash] in the app log show what the store reported. Faults in
 * the atomic write are injected through a global hook, which TearDown clears for the next test.
 */
#include "data/trash_store.h"

#include "core/app_log.h"
#include "core/atomic_file.h"
#include "core/clock.h"
#include "support/await.h"
#include "support/temp_home.h"
#include "worker_latch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

std::string str(const QString& s) { return s.toStdString(); }

// A missing file and an empty one both give empty bytes, so tests that need the difference also
// ask whether the file exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first, so a test can plant a file in the trash before the store has
// made that folder.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A time in March 2026, at noon unless told otherwise. The result is dereferenced unchecked, so
// the fields must form a real date, with a day from 1 to 31.
LocalDateTime at(int day, int hour = 12, int minute = 0)
{
    return *LocalDateTime::fromFields({.year = 2026, .month = 3, .day = day, .hour = hour, .minute = minute});
}

const Json kData = Json::parse(R"({"id":"n1","title":"Demo"})");

class Trash : public TempHomeTest
{
protected:
    // The log is started afresh inside this test's own folder, so trashLines() sees no lines from
    // an earlier test.
    void SetUp() override
    {
        AppLog::resetForTest();
        AppLog::init(data());
    }
    void TearDown() override
    {
        // The fault hook is global. If it stayed set after a test, the writes of the next one
        // would run through it.
        setAtomicWriteFault({});
        AppLog::resetForTest();
    }

    QString data() const { return home.dataDir(); }
    QString live(const QString& name) const { return data() + QStringLiteral("/recordings/") + name; }
    QString trashed(const QString& name) const { return data() + QStringLiteral("/trash/recordings/") + name; }
    QString entryFile(const QString& id) const
    {
        return data() + QStringLiteral("/trash/") + id + QStringLiteral(".json");
    }
    // Null stands for a missing or empty file. Text that is not JSON throws and so fails the test.
    Json entryJson(const QString& id) const
    {
        const QByteArray bytes = readFile(entryFile(id));
        return bytes.isEmpty() ? Json() : Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    }
    QStringList trashLines()
    {
        QStringList lines;
        // Keeps the lines tagged [trash] and cuts each one after the tag. The tag with its space
        // is 8 characters long, so the message itself starts at the index plus 8.
        for (const QString& line : await(AppLog::tail(1 << 20)).split(QLatin1Char('\n')))
            if (line.contains(QLatin1String(" [trash] ")))
                lines.append(line.mid(line.indexOf(QLatin1String("[trash] ")) + 8));
        return lines;
    }
    // Runs a put to its end with fixed data, title and type, so that tests spell out just the id,
    // the recordings and the extras.
    TrashStore::PutResult put(const QString& id, const QStringList& audio = {}, const Json& extra = Json::object())
    {
        return await(trash.put(kData, id, QStringLiteral("Demo"), QStringLiteral("note"), audio, extra));
    }

    // Starts at noon on 1 March 2026, which is the deletedAt value the tests expect when they do
    // not move the clock.
    ManualClock clock{at(1)};
    TrashStore trash{data(), clock};
};

TEST_F(Trash, PutWritesTheEntryAndMovesEachNamedRecordingOnce)
{
    struct Row {
        const char* name;
        QStringList liveFiles;
        QStringList audio;
        Json extra;
        Json expectedAudio; // null: no "audio" key
        QStringList moved;
    };
    // In the first row a.wav is named twice beside an empty name, and must be listed once and
    // moved once. A recording that is not on disk stays in the list, but there is nothing to move.
    const Row rows[] = {
        {"repeated and empty names", {"a.wav"}, {"a.wav", "a.wav", ""}, Json::object(), Json::parse(R"(["a.wav"])"),
         {"a.wav"}},
        {"a missing recording is still listed", {}, {"gone.wav"}, Json::object(), Json::parse(R"(["gone.wav"])"), {}},
        {"order of first appearance", {"b.wav", "a.wav"}, {"b.wav", "a.wav", "b.wav"}, Json::object(),
         Json::parse(R"(["b.wav","a.wav"])"), {"b.wav", "a.wav"}},
        {"no recordings", {}, {}, Json::object(), Json(), {}},
        {"extras kept", {}, {}, Json::parse(R"({"memberships":[1]})"), Json(), {}},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one trash folder, so each gets an id of its own. Row three trashes a.wav
        // again while the copy from row one is still there.
        const QString id = QStringLiteral("id-%1").arg(++n);
        // Each file holds its own name as content, so a recording that ended up under another name
        // would be noticed.
        for (const QString& f : row.liveFiles)
            writeFile(live(f), f.toUtf8());
        const TrashStore::PutResult result = put(id, row.audio, row.extra);
        EXPECT_TRUE(result.written);
        EXPECT_TRUE(result.error.isEmpty());
        const Json entry = entryJson(id);
        Json expected = Json::object();
        expected["entityId"] = str(id);
        expected["type"] = "note";
        expected["title"] = "Demo";
        expected["deletedAt"] = "2026-03-01T12:00:00.000";
        expected["data"] = kData;
        if (!row.expectedAudio.is_null())
            expected["audio"] = row.expectedAudio;
        if (!row.extra.empty())
            expected["extra"] = row.extra;
        EXPECT_EQ(entry.dump(), expected.dump()); // keys in the written order, absent keys absent
        for (const QString& f : row.moved) {
            EXPECT_FALSE(QFileInfo::exists(live(f))) << str(f);
            EXPECT_EQ(readFile(trashed(f)), f.toUtf8()) << str(f);
        }
    }
    // A missing recording and a repeated name are normal cases and must not be logged.
    EXPECT_TRUE(trashLines().isEmpty());
}

TEST_F(Trash, NamesThatWouldLeaveTheirFolderAreSkippedAndLogged)
{
    // Seen from recordings/, the name ../notes.json means this file. Seen from trash/recordings/,
    // it means trash/notes.json, which is why both places are checked below.
    writeFile(data() + QStringLiteral("/notes.json"), "[]");
    writeFile(live(QStringLiteral("b.wav")), "b");
    // A refused name does not fail the put: the entry is written and b.wav is still moved.
    ASSERT_TRUE(put(QStringLiteral("n1"), {"../notes.json", "b.wav", "x/../../y"}).written);

    EXPECT_EQ(readFile(data() + QStringLiteral("/notes.json")), QByteArray("[]"));
    EXPECT_FALSE(QFileInfo::exists(data() + QStringLiteral("/trash/notes.json")));
    EXPECT_EQ(entryJson(QStringLiteral("n1"))["audio"].dump(), R"(["b.wav"])");
    EXPECT_FALSE(QFileInfo::exists(live(QStringLiteral("b.wav"))));
    const QStringList lines = trashLines();
    // One line for each of the two refused names, and none for b.wav.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("put of note n1: recording \"../notes.json\" skipped: ")))
        << str(lines[0]);

    // A tampered entry (from a restored archive) moves nothing outside the trash either.
    writeFile(entryFile(QStringLiteral("n2")),
              R"({"entityId":"n2","type":"note","deletedAt":"2026-03-01T12:00:00.000","audio":["../../notes.json"]})");
    await(trash.takeBack(QStringLiteral("n2")));
    EXPECT_EQ(readFile(data() + QStringLiteral("/notes.json")), QByteArray("[]"));
    // The entry is removed even though its single recording was skipped, so a bad name cannot keep
    // it in the trash for good.
    EXPECT_FALSE(QFileInfo::exists(entryFile(QStringLiteral("n2"))));
    const QString last = trashLines().last();
    EXPECT_TRUE(last.startsWith(QStringLiteral("takeBack of n2: recording \"../../notes.json\" skipped"))) << str(last);
}

TEST_F(Trash, AnEntryThatCannotBeWrittenMovesNothingAndAnswersFalse)
{
    writeFile(live(QStringLiteral("a.wav")), "a");
    // The hook is asked at each step of an atomic write: zero lets the step go on, an errno value
    // makes it fail. Here the writing of the temporary file fails as if the disk were full.
    setAtomicWriteFault([](AtomicWriteStep step) { return step == AtomicWriteStep::WriteTemp ? ENOSPC : 0; });
    const TrashStore::PutResult result = put(QStringLiteral("n1"), {"a.wav"});
    setAtomicWriteFault({});

    EXPECT_FALSE(result.written);
    EXPECT_TRUE(result.error.contains(QStringLiteral("No space left on device"))) << str(result.error);
    // The recording must still be in its old place. Were it moved before the entry was written, a
    // failed write would leave it in the trash with no entry pointing to it.
    EXPECT_EQ(readFile(live(QStringLiteral("a.wav"))), QByteArray("a"));
    EXPECT_FALSE(QFileInfo::exists(trashed(QStringLiteral("a.wav"))));
    EXPECT_FALSE(QFileInfo::exists(entryFile(QStringLiteral("n1"))));
    const QStringList lines = trashLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("put failed for note n1: "))) << str(lines[0]);

    // A trash folder that cannot be made fails the same way.
    QDir(data()).rmdir(QStringLiteral("trash/recordings"));
    // QDir::rmdir removes just empty folders, so the inner folder has to go before this one. Both
    // must be gone for a plain file to take the name.
    QDir(data()).rmdir(QStringLiteral("trash"));
    writeFile(data() + QStringLiteral("/trash"), "not a folder");
    EXPECT_FALSE(put(QStringLiteral("n1"), {"a.wav"}).written);
    EXPECT_EQ(readFile(live(QStringLiteral("a.wav"))), QByteArray("a"));
}

TEST_F(Trash, IdsThatCannotNameAFileAreRefused)
{
    writeFile(live(QStringLiteral("a.wav")), "a");
    // An empty id, a path separator, a space, a dot, and 129 characters. Ids become file names;
    // 128 characters is the longest accepted, as the last line of the test shows.
    for (const QString& id : {QStringLiteral(""), QStringLiteral("../n1"), QStringLiteral("a b"), QStringLiteral("n.1"),
                              QString(129, QLatin1Char('x'))}) {
        const TrashStore::PutResult result = put(id, {"a.wav"});
        EXPECT_FALSE(result.written) << str(id);
        EXPECT_FALSE(result.error.isEmpty()) << str(id);
    }
    EXPECT_EQ(readFile(live(QStringLiteral("a.wav"))), QByteArray("a"));
    // Not even the trash folder was made, so the id is checked before anything is touched on disk.
    EXPECT_FALSE(QFileInfo::exists(data() + QStringLiteral("/trash")));
    EXPECT_EQ(trashLines().size(), 5);
    EXPECT_TRUE(put(QString(128, QLatin1Char('x')), {"a.wav"}).written);
}

TEST_F(Trash, TakeBackMovesTheRecordingsBackAndRemovesTheEntry)
{
    writeFile(live(QStringLiteral("a.wav")), "a");
    // The entry lists gone.wav although no such file exists. Taking it back must restore a.wav and
    // pass over the other without a log line.
    ASSERT_TRUE(put(QStringLiteral("n1"), {"a.wav", "gone.wav"}).written);
    await(trash.takeBack(QStringLiteral("n1")));
    EXPECT_EQ(readFile(live(QStringLiteral("a.wav"))), QByteArray("a"));
    EXPECT_FALSE(QFileInfo::exists(live(QStringLiteral("gone.wav"))));
    EXPECT_FALSE(QFileInfo::exists(trashed(QStringLiteral("a.wav"))));
    EXPECT_FALSE(QFileInfo::exists(entryFile(QStringLiteral("n1"))));

    // Again, and for an id that was never trashed: nothing happens and nothing is logged.
    await(trash.takeBack(QStringLiteral("n1")));
    await(trash.takeBack(QStringLiteral("never")));
    EXPECT_EQ(readFile(live(QStringLiteral("a.wav"))), QByteArray("a"));
    EXPECT_TRUE(trashLines().isEmpty());

    // An entry that does not read stays, with a log line.
    writeFile(entryFile(QStringLiteral("bad")), "{broken");
    await(trash.takeBack(QStringLiteral("bad")));
    // Deleting an unreadable entry would lose the record for good, so it must stay.
    EXPECT_TRUE(QFileInfo::exists(entryFile(QStringLiteral("bad"))));
    ASSERT_EQ(trashLines().size(), 1);
    EXPECT_TRUE(trashLines()[0].startsWith(QStringLiteral("takeBack failed for bad: ")));
}

TEST_F(Trash, TrashingAnIdAgainKeepsOneFileWithTheSecondEntry)
{
    ASSERT_TRUE(put(QStringLiteral("n1")).written);
    // The second put under the same id falls on another day, so the title and the time both show
    // which entry survived.
    clock.setNow(at(2));
    const QString second = QStringLiteral("Second");
    ASSERT_TRUE(await(trash.put(kData, QStringLiteral("n1"), second, QStringLiteral("note"))).written);
    const QList<TrashEntry> entries = await(trash.list());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(str(entries[0].title), "Second");
    EXPECT_EQ(entries[0].deletedAt, at(2));
}

TEST_F(Trash, ListAnswersOnlyReadableEntriesNewestFirst)
{
    clock.setNow(at(1));
    ASSERT_TRUE(put(QStringLiteral("old")).written);
    // The days run 1, 3, 2, so the expected order new, mid, old matches neither the order of
    // writing nor the alphabet. Only sorting by deletedAt, newest first, gives it.
    clock.setNow(at(3));
    ASSERT_TRUE(put(QStringLiteral("new")).written);
    clock.setNow(at(2));
    ASSERT_TRUE(put(QStringLiteral("mid")).written);
    const QString dir = data() + QStringLiteral("/trash/");
    // What list() must pass over: a file without the .json ending, broken JSON, an array, an entry
    // without a type, an entry whose id differs from its file name, and a folder with a matching
    // name.
    writeFile(dir + QStringLiteral("notes.txt"), R"({"entityId":"notes","type":"note"})");
    writeFile(dir + QStringLiteral("x.json"), "{not json");
    writeFile(dir + QStringLiteral("array.json"), "[]");
    writeFile(dir + QStringLiteral("notype.json"), R"({"entityId":"notype"})");
    writeFile(dir + QStringLiteral("other.json"), R"({"entityId":"someone-else","type":"note"})");
    QDir().mkpath(dir + QStringLiteral("sub.json"));

    QStringList ids;
    for (const TrashEntry& e : await(trash.list()))
        ids.append(e.entityId);
    EXPECT_EQ(ids, QStringList({"new", "mid", "old"}));
    // Unlike takeBack, list() skips what it cannot read without logging it.
    EXPECT_TRUE(trashLines().isEmpty());
}

TEST_F(Trash, EntryFormFillsWhatIsMissing)
{
    const LocalDateTime readTime = at(9);
    struct Row {
        const char* json;
        bool reads;
        const char* title;
        bool deletedAtIsReadTime;
    };
    // A missing or unreadable deletedAt becomes the time of reading, and null data becomes an
    // empty object. A missing or mistyped id or type, a number among the recordings, or an array
    // as data refuses the entry.
    const Row rows[] = {
        {R"({"entityId":"a","type":"note"})", true, "", true},
        {R"({"entityId":"a","type":"song","title":"T","deletedAt":"yesterday"})", true, "T", true},
        {R"({"entityId":"a","type":"demo","deletedAt":"2026-03-01T12:00:00.000","data":null})", true, "", false},
        {R"({"type":"note"})", false, "", false},
        {R"({"entityId":7,"type":"note"})", false, "", false},
        {R"({"entityId":"a","type":null})", false, "", false},
        {R"({"entityId":"a","type":"note","audio":["a.wav",3]})", false, "", false},
        {R"({"entityId":"a","type":"note","data":[]})", false, "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        const Json json = Json::parse(row.json);
        if (!row.reads) {
            EXPECT_THROW(TrashEntry::fromJson(json, readTime), RecordReadError);
            continue;
        }
        const TrashEntry entry = TrashEntry::fromJson(json, readTime);
        EXPECT_EQ(str(entry.title), row.title);
        // Comparing two booleans checks both directions: a time that was given must be kept, not
        // just a missing one filled in.
        EXPECT_EQ(entry.deletedAt == readTime, row.deletedAtIsReadTime);
        EXPECT_TRUE(entry.data.is_object());
        EXPECT_TRUE(entry.extra.is_object());
    }
}

TEST_F(Trash, PurgeRemovesEntriesOlderThanThirtyDaysWithTheirRecordings)
{
    writeFile(live(QStringLiteral("keep.wav")), "k");
    writeFile(live(QStringLiteral("drop.wav")), "d");
    const LocalDateTime now = at(31, 12, 0);
    // 29 days and 23 hours are 2,588,400 s, one hour short of the limit of 2,592,000 s, so this
    // entry stays.
    clock.setNow(now.addSeconds(-(29 * 86400 + 23 * 3600)));
    ASSERT_TRUE(put(QStringLiteral("keep"), {"keep.wav"}).written);
    // 30 days and one minute are 2,592,060 s, just over the limit, so this entry goes together
    // with its recording.
    clock.setNow(now.addSeconds(-(30 * 86400 + 60)));
    ASSERT_TRUE(put(QStringLiteral("drop"), {"drop.wav"}).written);
    clock.setNow(now);
    await(trash.purgeExpired());

    EXPECT_TRUE(QFileInfo::exists(entryFile(QStringLiteral("keep"))));
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("keep.wav"))));
    EXPECT_FALSE(QFileInfo::exists(entryFile(QStringLiteral("drop"))));
    EXPECT_FALSE(QFileInfo::exists(trashed(QStringLiteral("drop.wav"))));
    // The whole list is compared, so the purge logs one line for the removed entry and none for
    // the kept one.
    EXPECT_EQ(trashLines(), QStringList({"purged note drop (30 days)"}));
}

TEST_F(Trash, DeleteForeverRemovesTheRecordingsAndTheEntry)
{
    writeFile(live(QStringLiteral("a.wav")), "a");
    ASSERT_TRUE(put(QStringLiteral("n1"), {"a.wav"}).written);
    const QList<TrashEntry> entries = await(trash.list());
    ASSERT_EQ(entries.size(), 1);
    // Takes an entry as list() returned it, not an id, so the entry has to be read before it can
    // be deleted.
    await(trash.deleteForever(entries[0]));
    EXPECT_FALSE(QFileInfo::exists(trashed(QStringLiteral("a.wav"))));
    EXPECT_FALSE(QFileInfo::exists(entryFile(QStringLiteral("n1"))));
    EXPECT_TRUE(await(trash.list()).isEmpty());
}

// Undo pressed while the delete is still trashing: the take-back waits for the put, so the
// recording ends up back in the recordings folder and no entry is left.
TEST_F(Trash, OperationsOnOneIdRunInCallOrder)
{
    writeFile(live(QStringLiteral("a.wav")), "a");
    // The latch stops the put on its worker, just before its temporary file is written, and keeps
    // it there while the take-back is requested.
    WorkerLatch latch;
    const std::function<void()> hold = latch.hook();
    setAtomicWriteFault([hold](AtomicWriteStep step) {
        if (step == AtomicWriteStep::WriteTemp)
            hold();
        // Zero means no fault: the hook serves here as a place to wait, and the write then
        // succeeds.
        return 0;
    });
    QCoro::Task<TrashStore::PutResult> putting =
        trash.put(kData, QStringLiteral("n1"), QStringLiteral("Demo"), QStringLiteral("note"), {"a.wav"});
    // The take-back must be requested while the put is under way. Without this wait it might run
    // first, find no entry and finish with nothing done.
    latch.waitUntilHeld();
    QCoro::Task<> takingBack = trash.takeBack(QStringLiteral("n1"));
    // Another id is not held up by it.
    await(trash.takeBack(QStringLiteral("other")));
    // Gives a take-back that wrongly did not wait several turns of the event loop to finish, so
    // that the check below would catch it.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(takingBack.isReady());

    // Has to come before the put is awaited, because the put cannot end while the latch holds it.
    latch.release();
    EXPECT_TRUE(await(std::move(putting)).written);
    await(std::move(takingBack));
    EXPECT_EQ(readFile(live(QStringLiteral("a.wav"))), QByteArray("a"));
    EXPECT_FALSE(QFileInfo::exists(trashed(QStringLiteral("a.wav"))));
    EXPECT_FALSE(QFileInfo::exists(entryFile(QStringLiteral("n1"))));
}

} // namespace
