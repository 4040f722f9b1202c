/*
 * Exercises the per-key history of lyrics snapshots, which is kept in memory and mirrored in one
 * JSON file. Adding a snapshot loads the file if needed, puts the new text in front of its key's
 * list and rewrites the file. The tests check both sides, reading through the same object and then
 * through the raw bytes or a second history opened on the same folder. They also cover files that
 * can't be fully read, files replaced from outside, failed writes and overlapping calls. A manual
 * clock makes the stamps and file names predictable.
 */
#include "data/lyrics_history.h"

#include "core/app_log.h"
#include "core/atomic_file.h"
#include "core/clock.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// A missing file and an empty one both give empty bytes, so tests that care check for existence as
// well.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList texts(const QList<LyricsSnapshot>& list)
{
    QStringList out;
    for (const LyricsSnapshot& s : list)
        out << s.text;
    return out;
}

class LyricsHistoryTest : public TempHomeTest
{
protected:
    void SetUp() override { QDir().mkpath(home.dataDir()); }
    QString file() const { return home.dataDir() + QStringLiteral("/lyrics_history.json"); }
    // Finds the copies of an unreadable file that the history puts beside the original.
    QStringList asides() const
    {
        return QDir(home.dataDir()).entryList({QStringLiteral("lyrics_history.json.unreadable-*")}, QDir::Files);
    }
    QStringList textsOf(LyricsHistory& h, const char* key) { return texts(await(h.entries(QString::fromUtf8(key)))); }

    // Declared before the history, which takes the clock in its constructor; members are built in
    // the order of declaration.
    ManualClock clock{*LocalDateTime::fromFields({2026, 4, 1, 9, 30, 0})};
    LyricsHistory history{home.dataDir(), clock};
};

TEST_F(LyricsHistoryTest, KeepsDistinctSnapshotsNewestFirst)
{
    await(history.snapshot(QStringLiteral("k"), QStringLiteral("   \n\t")));
    EXPECT_FALSE(QFileInfo::exists(file())) << "a blank snapshot writes nothing";

    await(history.snapshot(QStringLiteral("k"), QStringLiteral("one")));
    clock.advance(1500);
    // Repeats the newest text and so adds nothing, and the entry keeps its old stamp of
    // 09:30:00.000. The next text differs by one trailing space, which is enough to count as new,
    // and gets 09:30:01.500.
    await(history.snapshot(QStringLiteral("k"), QStringLiteral("one")));
    await(history.snapshot(QStringLiteral("k"), QStringLiteral("one ")));
    await(history.snapshot(QStringLiteral("other"), QStringLiteral("x")));
    const QList<LyricsSnapshot> k = await(history.entries(QStringLiteral("k")));
    EXPECT_EQ(texts(k), (QStringList{QStringLiteral("one "), QStringLiteral("one")}));
    EXPECT_EQ(k[0].at, clock.now());
    EXPECT_EQ(readFile(file()),
              R"({"k":[{"at":"2026-04-01T09:30:01.500","text":"one "},{"at":"2026-04-01T09:30:00.000","text":"one"}],)"
              R"("other":[{"at":"2026-04-01T09:30:01.500","text":"x"}]})");
    EXPECT_TRUE(await(history.entries(QStringLiteral("never"))).isEmpty());
}

TEST_F(LyricsHistoryTest, TheTwentyFirstSnapshotDropsTheOldest)
{
    await(history.snapshot(QStringLiteral("b"), QStringLiteral("kept")));
    // Writes v1 to v21. The list holds 20, so v1 falls out and v21 to v2 remain. The limit counts
    // per key, which is why "b" keeps its entry.
    for (int i = 1; i <= 21; ++i)
        await(history.snapshot(QStringLiteral("a"), QStringLiteral("v%1").arg(i)));
    const QStringList a = textsOf(history, "a");
    ASSERT_EQ(a.size(), 20);
    EXPECT_EQ(a.first(), QStringLiteral("v21"));
    EXPECT_EQ(a.last(), QStringLiteral("v2"));
    EXPECT_EQ(textsOf(history, "b"), QStringList{QStringLiteral("kept")});

    LyricsHistory reread(home.dataDir(), clock);
    EXPECT_EQ(textsOf(reread, "a"), a) << "the file holds what memory holds";
}

TEST_F(LyricsHistoryTest, AnUnreadableFileIsKeptAsideBeforeTheFirstRewrite)
{
    struct Case {
        const char* name;
        QByteArray content;
        QStringList firstKey; // what the load keeps of "k1"
    };
    // Reading stops at the broken stamp in k2. What came before stays, including the k1 entry
    // without a text, which reads as an empty string. k3 is well formed but comes after the break
    // and is lost to memory.
    const QByteArray partial =
        R"({"k1":[{"at":"2026-01-01T10:00:00.000","text":"first"},{"at":"2026-01-01T09:00:00"}],)"
        R"("k2":[{"at":"broken","text":"x"}],"k3":[{"at":"2026-01-01T10:00:00.000","text":"third"}]})";
    // An empty file counts as unreadable here and is kept aside like the others.
    const Case cases[] = {
        {"second key has a broken stamp", partial, {QStringLiteral("first"), QString()}},
        {"not JSON", "{\"k1\":[{\"at\":", {}},
        // The streaming reader alone would skip the deep field and keep the snapshot; nothing is read.
        {"nested too deeply",
         QByteArray(R"({"k1":[{"at":"2026-01-01T10:00:00.000","text":"first","x":)") + QByteArray(300, '[') +
             QByteArray(300, ']') + QByteArray("}]}"),
         {}},
        {"an array", "[]", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home.dataDir()).removeRecursively();
        writeFile(file(), c.content);
        // The log lies in the data folder that was just removed, so it is started again and holds
        // this case's lines alone.
        AppLog::resetForTest();
        AppLog::init(home.dataDir());
        LyricsHistory h(home.dataDir(), clock);

        EXPECT_EQ(textsOf(h, "k1"), c.firstKey);
        EXPECT_TRUE(textsOf(h, "k2").isEmpty());
        EXPECT_TRUE(textsOf(h, "k3").isEmpty());
        EXPECT_TRUE(asides().isEmpty()) << "reading alone keeps nothing aside";

        await(h.snapshot(QStringLiteral("k1"), QStringLiteral("new")));
        // The suffix is the clock's time, 2026-04-01 09:30:00.
        ASSERT_EQ(asides(), QStringList{QStringLiteral("lyrics_history.json.unreadable-20260401-093000")});
        // The copy must be byte for byte the old file, because the rewrite drops what the load
        // could not read, such as k3.
        EXPECT_EQ(readFile(home.dataDir() + QLatin1Char('/') + asides().first()), c.content);
        EXPECT_EQ(textsOf(h, "k1"), QStringList{QStringLiteral("new")} + c.firstKey);

        // By now the file is the history's own output, so a second rewrite has nothing to keep
        // aside.
        await(h.snapshot(QStringLiteral("k1"), QStringLiteral("newer")));
        EXPECT_EQ(asides().size(), 1) << "kept aside once";
        const QString log = QString::fromUtf8(readFile(home.dataDir() + QStringLiteral("/logs/melvarra.log")));
        EXPECT_TRUE(log.contains(QStringLiteral("[app] lyrics history was not fully readable")));
        AppLog::resetForTest();
    }
}

TEST_F(LyricsHistoryTest, AFileReplacedOnDiskIsReadAgainBeforeTheNextWrite)
{
    await(history.snapshot(QStringLiteral("old"), QStringLiteral("before the restore")));
    const QByteArray restored = R"({"restored":[{"at":"2025-12-24T18:00:00.000","text":"from the backup"}]})";
    // Written behind the history's back while it still holds "old" in memory, as when a backup is
    // restored.
    writeFile(file(), restored);

    EXPECT_EQ(textsOf(history, "restored"), QStringList{QStringLiteral("from the backup")});
    await(history.snapshot(QStringLiteral("restored"), QStringLiteral("after the restore")));
    EXPECT_EQ(readFile(file()),
              R"({"restored":[{"at":"2026-04-01T09:30:00.000","text":"after the restore"},)"
              R"({"at":"2025-12-24T18:00:00.000","text":"from the backup"}]})");
    // The new file replaces what was in memory and is not merged with it; otherwise the next write
    // would bring "old" back into the restored file.
    EXPECT_TRUE(textsOf(history, "old").isEmpty());
}

TEST_F(LyricsHistoryTest, AFailedWriteFailsTheSnapshotAndKeepsItInMemory)
{
    await(history.snapshot(QStringLiteral("k"), QStringLiteral("one")));
    const QByteArray before = readFile(file());
    // Fails each step except the removal of the temporary file, so a direct write to the target
    // can't rescue the save either.
    setAtomicWriteFault([](AtomicWriteStep step) { return step == AtomicWriteStep::RemoveTemp ? 0 : EIO; });
    EXPECT_THROW(await(history.snapshot(QStringLiteral("k"), QStringLiteral("two"))), FileWriteError);
    setAtomicWriteFault(nullptr);
    EXPECT_EQ(readFile(file()), before);
    // Memory is now ahead of the file. The next write that works carries "two" along with "three".
    EXPECT_EQ(textsOf(history, "k"), (QStringList{QStringLiteral("two"), QStringLiteral("one")}));

    await(history.snapshot(QStringLiteral("k"), QStringLiteral("three")));
    LyricsHistory reread(home.dataDir(), clock);
    EXPECT_EQ(textsOf(reread, "k"), (QStringList{QStringLiteral("three"), QStringLiteral("two"), QStringLiteral("one")}));
}

TEST_F(LyricsHistoryTest, OverlappingCallsShareOneLoadAndTheLastWriteHoldsAll)
{
    writeFile(file(), R"({"k":[{"at":"2026-01-01T10:00:00","text":"stored"}]})");
    // The three calls start before any is awaited. If each snapshot loaded the file for itself,
    // the later write could drop "a" or "stored".
    auto first = history.snapshot(QStringLiteral("k"), QStringLiteral("a"));
    auto second = history.snapshot(QStringLiteral("j"), QStringLiteral("b"));
    // Called after the first snapshot, so it must already see "a" in front of the stored text.
    auto read = history.entries(QStringLiteral("k"));
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(texts(await(std::move(read))), (QStringList{QStringLiteral("a"), QStringLiteral("stored")}));
    LyricsHistory reread(home.dataDir(), clock);
    EXPECT_EQ(textsOf(reread, "k"), (QStringList{QStringLiteral("a"), QStringLiteral("stored")}));
    EXPECT_EQ(textsOf(reread, "j"), QStringList{QStringLiteral("b")});
}

TEST(LyricsSnapshotRecord, ReadsLikeTheFileWritesIt)
{
    // A missing text reads as empty and is written back as "", while a missing stamp is an error.
    // The microseconds survive the round trip.
    const LyricsSnapshot s = LyricsSnapshot::fromJson(Json::parse(R"({"at":"2026-01-02T03:04:05.006007"})"));
    EXPECT_EQ(s.text, QString());
    EXPECT_EQ(s.toJson().dump(), R"({"at":"2026-01-02T03:04:05.006007","text":""})");
    EXPECT_THROW(LyricsSnapshot::fromJson(Json::parse(R"({"text":"x"})")), RecordReadError);
    EXPECT_THROW(LyricsSnapshot::fromJson(Json::parse(R"({"at":"2026-01-02","text":5})")), RecordReadError);
}

} // namespace
