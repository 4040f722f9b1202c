/*
 * Saves and loads records through the JSON repositories and compares the files in the data folder
 * byte for byte. The Stores fixture reads and writes those files directly, so a test can plant
 * input that no repository wrote and see exactly what a save produced. Loads and saves are
 * coroutines, run to their end with await(). The last test instead keeps two saves open at once
 * and uses a WorkerLatch to fix their order.
 */
#include "data/repositories.h"

#include "support/await.h"
#include "support/temp_home.h"
#include "worker_latch.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class Stores : public TempHomeTest
{
protected:
    QString path(const char* name) const { return home.dataDir() + QLatin1Char('/') + QLatin1String(name); }
    // Creates the data folder first, because a test may plant a file before any store has saved. A
    // failed ASSERT_TRUE leaves just this helper, and the test itself goes on.
    void put(const char* name, const QByteArray& bytes)
    {
        QDir().mkpath(home.dataDir());
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray bytes(const char* name) const
    {
        QFile f(path(name));
        // The marker keeps a missing file apart from an empty one, so a failed comparison shows
        // which of the two it was.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

// Saves an empty list so that the file really exists, then answers where the store says it is. The
// caller can then check both the path and the files found on disk.
template<class Store>
QString fileWrittenBy(Store store)
{
    await(store.saveAll({}));
    return store.filePath();
}

TEST_F(Stores, EachStoreKeepsItsOwnFileInTheDataFolder)
{
    const QString data = home.dataDir() + QLatin1Char('/');
    EXPECT_EQ(fileWrittenBy(JsonNoteRepository()), data + QStringLiteral("notes.json"));
    EXPECT_EQ(fileWrittenBy(JsonFolderRepository()), data + QStringLiteral("folders.json"));
    EXPECT_EQ(fileWrittenBy(JsonSongRepository()), data + QStringLiteral("songs.json"));
    EXPECT_EQ(fileWrittenBy(JsonSetlistRepository()), data + QStringLiteral("setlists.json"));
    EXPECT_EQ(fileWrittenBy(JsonPerformanceRepository()), data + QStringLiteral("performances.json"));
    EXPECT_EQ(fileWrittenBy(JsonLyricsRepository()), data + QStringLiteral("favourite_lyrics.json"));
    // Six stores and six files: no two share a file, and no temporary file is left behind.
    EXPECT_EQ(QDir(home.dataDir()).entryList(QDir::Files).size(), 6);
    for (const QString& name : QDir(home.dataDir()).entryList(QDir::Files))
        EXPECT_EQ(bytes(name.toUtf8().constData()), QByteArray("[]")) << name.toStdString();
}

TEST_F(Stores, AMinimalNoteIsWrittenBackInItsFullForm)
{
    put("notes.json", R"([{"id":"n1","createdAt":"2026-03-01T10:00:00.000","updatedAt":"2026-03-01T10:00:00.000"}])");
    JsonNoteRepository notes;
    // Loading fills in what the file leaves out and saving writes it all out, so one round trip
    // turns the short form into the full one.
    await(notes.saveAll(await(notes.loadAll())));
    // The comparison also fixes the order of the keys and the defaults: empty text, empty lists,
    // false or null. A change to any of them changes what existing files look like after the next
    // save.
    EXPECT_EQ(bytes("notes.json"),
              QByteArray(R"([{"id":"n1","title":"","body":"","lyrics":"","attachments":[],"folderId":null,)"
                         R"("appearance":{"iconKey":null,"colorValue":null,"imageFileName":null},"key":null,)"
                         R"("capo":null,"timeSignature":null,"tags":[],"pinned":false,"finished":false,)"
                         R"("createdAt":"2026-03-01T10:00:00.000","updatedAt":"2026-03-01T10:00:00.000"}])"));
}

TEST_F(Stores, OneBadNoteFailsTheWholeNotesFile)
{
    // This good note is element 0, so the messages below must name element 1, counted from zero.
    const QByteArray valid = R"({"id":"n1","createdAt":"2026-03-01T10:00:00.000","updatedAt":"2026-03-01T10:00:00.000"})";
    struct Row {
        QByteArray second;
        const char* message;
    };
    // One row leaves out a required key, the other gives a key the wrong type. Both must name the
    // file, the element and the key.
    const Row rows[] = {
        {R"({"id":"n2","updatedAt":"2026-03-01T10:00:00.000"})", R"(notes.json: element 1: "createdAt": is required)"},
        {R"({"id":"n2","createdAt":"2026-03-01T10:00:00.000","updatedAt":"2026-03-01T10:00:00.000","capo":"2"})",
         R"(notes.json: element 1: "capo": expected a number, found text)"},
    };
    for (const Row& row : rows) {
        const QByteArray content = '[' + valid + ',' + row.second + ']';
        put("notes.json", content);
        JsonNoteRepository notes;
        try {
            const RecordList<Note> read = await(notes.loadAll());
            // Reached only if the load did not throw; without it, a store that skipped the bad
            // note would pass unnoticed.
            ADD_FAILURE() << "read " << read.size() << " notes";
        } catch (const RecordReadError& e) {
            EXPECT_STREQ(e.what(), row.message);
        }
        // A failed load must leave the file as it was, so that the good note in it is not lost.
        EXPECT_EQ(bytes("notes.json"), content);
    }
}

TEST_F(Stores, TwoSongsMakeOneLineAndReadBackEqualToTheMicrosecond)
{
    // Covers what is easily lost in a round trip: an umlaut, a line break and quotation marks in
    // the text, a fraction, microseconds, and one time with a Z suffix next to others without.
    auto first = std::make_shared<Song>(Song{.category = SongCategory::covers,
                                             .id = QStringLiteral("s1"),
                                             .title = QStringLiteral("Nachtzug nach Köln"),
                                             .lyrics = QStringLiteral("[Am]Zeile eins\n[C]Zeile \"zwei\""),
                                             .bpm = 92,
                                             .scrollSpeed = 1.5,
                                             .lastPerformedAt = LocalDateTime::parse("2026-03-28T21:15:00.250"),
                                             .createdAt = *LocalDateTime::parse("2026-03-01T10:00:00.123456"),
                                             .updatedAt = *LocalDateTime::parse("2026-03-29T09:00:00.000001Z")});
    // Most fields keep their defaults here. The time 02:30 on 25 October 2026 falls in the hour
    // that central European clocks pass through twice, so it must come back as the same fields.
    auto second = std::make_shared<Song>(Song{.id = QStringLiteral("s2"),
                                              .title = QStringLiteral("Second"),
                                              .createdAt = *LocalDateTime::parse("2026-10-25T02:30:00.000007"),
                                              .updatedAt = *LocalDateTime::parse("2026-10-25T02:30:00.000007")});
    JsonSongRepository songs;
    await(songs.saveAll({first, second}));

    const QByteArray written = bytes("songs.json");
    // The lyrics contain a line break, but in the file it has to be the escape sequence, so no raw
    // newline byte may appear.
    EXPECT_FALSE(written.contains('\n'));
    EXPECT_TRUE(written.startsWith(R"([{"id":"s1",)")) << written.toStdString();
    EXPECT_TRUE(written.contains(R"(},{"id":"s2",)")) << written.toStdString();
    EXPECT_TRUE(written.contains("Köln")) << written.toStdString();

    // A new repository object does the reading, so the songs come from the file and not from
    // anything the first object might hold.
    const RecordList<Song> read = await(JsonSongRepository().loadAll());
    ASSERT_EQ(read.size(), 2);
    // The lists hold pointers, so both sides are dereferenced to compare the songs and not their
    // addresses.
    EXPECT_EQ(*read[0], *first);
    EXPECT_EQ(*read[1], *second);
}

TEST_F(Stores, TheLastSaveOfTheSongsWinsEvenWhenTheFirstIsHeldBack)
{
    RecordList<Song> many;
    for (int i = 0; i < 2000; ++i)
        many.append(std::make_shared<Song>(Song{.title = QStringLiteral("Song %1").arg(i)}));
    const RecordList<Song> one{std::make_shared<Song>(Song{.id = QStringLiteral("only"), .title = QStringLiteral("Only")})};

    JsonSongRepository songs;
    WorkerLatch latch;
    songs.setBeforeWriteForTest(latch.hook());
    QCoro::Task<> firstSave = songs.saveAll(many);
    // The second save may start only once the first is held on its worker; otherwise the second
    // could be the one caught by the latch and the test would prove nothing.
    latch.waitUntilHeld();
    QCoro::Task<> secondSave = songs.saveAll(one);
    // Released only after the second save has been requested, so both are open at once and the
    // older one finishes late. Its 2000 songs must not replace the single newer one.
    latch.release();
    await(std::move(firstSave));
    await(std::move(secondSave));

    const RecordList<Song> onDisk = await(JsonSongRepository().loadAll());
    ASSERT_EQ(onDisk.size(), 1);
    EXPECT_EQ(*onDisk[0], *one[0]);
    // No temporary file may be left over from either save.
    EXPECT_FALSE(QFile::exists(path("songs.json.tmp")));
}

} // namespace
