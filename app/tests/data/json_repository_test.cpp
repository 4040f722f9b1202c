/*
 * Drives the generic JSON record store against real files in a temporary home, with a four-field
 * record as its type. Tests put raw bytes on disk, load or save through the store, then compare
 * the bytes, the folder listing and the error text. Two hooks reach inside a save: an injected
 * fault makes a chosen step of the atomic write fail, and a latch holds the worker just before it
 * writes. The thread running through the tests is that a load leaves the file as it was, and that
 * a store whose last load failed refuses to save over it.
 */
#include "core/atomic_file.h"
#include "data/json_repository.h"

#include "worker_latch.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <unistd.h>

namespace {

// A record small enough to show every rule of the generic store.
struct Tiny {
    QString id;
    LocalDateTime createdAt;
    // An empty optional is written as null, and a null or absent key reads back as empty.
    std::optional<qint64> capo;
    QString text;

    // Runs on one array element; the store puts the file name and the element's index in front of
    // what the readers throw, as in "tiny.json: element 1: ...".
    static Tiny fromJson(const Json& obj)
    {
        using namespace jsonread;
        return {requiredText(obj, "id"), requiredTimestamp(obj, "createdAt"), optInt(obj, "capo"),
                jsonread::text(obj, "text")};
    }
    Json toJson() const
    {
        // The expected file texts below depend on this key order: id, createdAt, capo, text.
        Json j = Json::object();
        j["id"] = jsonwrite::text(id);
        j["createdAt"] = jsonwrite::stamp(createdAt);
        j["capo"] = jsonwrite::opt(capo);
        j["text"] = jsonwrite::text(text);
        return j;
    }
    bool operator==(const Tiny&) const = default;
};

using TinyStore = JsonRepository<Tiny>;

// Dereferences the parse result unchecked, so the text must be a valid timestamp.
LocalDateTime stamp(const char* text) { return *LocalDateTime::parse(text); }

RecordList<Tiny> list(std::initializer_list<Tiny> records)
{
    RecordList<Tiny> out;
    for (const Tiny& r : records)
        out.append(std::make_shared<Tiny>(r));
    return out;
}

// The list holds pointers, and comparing two lists would compare addresses. Copying the records
// out lets a test compare their contents.
QList<Tiny> values(const RecordList<Tiny>& records)
{
    QList<Tiny> out;
    for (const auto& r : records)
        out.append(*r);
    return out;
}

// Exactly the bytes a save produces for record "a" with no capo and no text, so it serves both as
// input and as expected output.
const QByteArray kValid = R"([{"id":"a","createdAt":"2026-03-01T10:00:00.000","capo":null,"text":""}])";

class JsonStore : public TempHomeTest
{
protected:
    // The fault is set through a free function and outlives the fixture; left in place it would
    // make writes in later tests fail.
    void TearDown() override { setAtomicWriteFault({}); }

    QString file() const { return home.dataDir() + QStringLiteral("/tiny.json"); }
    // An empty path means the store's own file. The folder is made first because a fresh home need
    // not have it. A failed ASSERT leaves this helper but not the test that called it.
    void put(const QByteArray& bytes, const QString& path = {})
    {
        QDir().mkpath(home.dataDir());
        QFile f(path.isEmpty() ? file() : path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The marker keeps a file that is absent apart from one that is empty, which the blank-file
    // test has to tell apart.
    QByteArray bytes(const QString& path = {}) const
    {
        QFile f(path.isEmpty() ? file() : path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Hidden files are listed too, so a leftover with a leading dot would also show up.
    QStringList dataFiles() const { return QDir(home.dataDir()).entryList(QDir::Files | QDir::Hidden); }

    TinyStore store{QStringLiteral("tiny.json"), EncodeOn::CallingThread};
};

TEST_F(JsonStore, AMissingOrBlankFileIsAnEmptyStoreAndNothingIsWritten)
{
    // The first load runs before put has made any file, which covers the missing one.
    EXPECT_TRUE(await(store.loadAll()).isEmpty());
    EXPECT_EQ(store.filePath(), file());
    EXPECT_TRUE(dataFiles().isEmpty()) << dataFiles().join(' ').toStdString();

    for (const QByteArray& blank : {QByteArray(""), QByteArray("   \n"), QByteArray("\r\n\t ")}) {
        put(blank);
        EXPECT_TRUE(await(store.loadAll()).isEmpty()) << blank.toStdString();
        // The blanks must survive byte for byte: a load does not tidy the file into "[]".
        EXPECT_EQ(bytes(), blank);
        EXPECT_EQ(dataFiles(), QStringList{QStringLiteral("tiny.json")});
    }
}

TEST_F(JsonStore, AFileThatDoesNotReadFailsWholeAndIsLeftAsItWas)
{
    struct Row {
        QByteArray content;
        QString message; // the whole message, or its start when it ends in "…"
    };
    // Element numbers count from 0. In the rows that name element 1, element 0 is good, yet the
    // load returns nothing of it. The last two rows are not valid UTF-8: a lone 0xE9 byte would
    // need two continuation bytes after it, and 0xFF can't occur at all.
    const Row rows[] = {
        {R"({"id":"a","createdAt":"2026-03-01T10:00:00.000"})", "tiny.json: expected an array, found an object"},
        {R"("[]")", "tiny.json: expected an array, found text"},
        {R"([{"id":"a","createdAt":"2026-03-01T10:00:00.000"},{"id":"b"}])",
         R"(tiny.json: element 1: "createdAt": is required)"},
        {R"([{"id":"a","createdAt":"2026-03-01T10:00:00.000"},{"id":"b","createdAt":"2026-03-01T10:00:00.000","capo":"2"}])",
         R"(tiny.json: element 1: "capo": expected a number, found text)"},
        {R"([{"id":"a","createdAt":"2026-03-01T10:00:00.000"},3])",
         "tiny.json: element 1: expected an object, found a number"},
        {R"([{"id":"a","createdAt":"soon"}])", R"(tiny.json: element 0: "createdAt": not a timestamp: soon)"},
        {R"([{"id":"a","createdAt":"2026-03-01T10:00:00.000"})", "tiny.json: not valid JSON: …"},
        {"[{\"id\":\"caf\xe9\",\"createdAt\":\"2026-03-01T10:00:00.000\"}]", "tiny.json: not valid JSON: …"},
        {"\xff\xfe[]", "tiny.json: not valid JSON: …"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.content.toStdString());
        put(row.content);
        try {
            const RecordList<Tiny> records = await(store.loadAll());
            ADD_FAILURE() << "read " << records.size() << " records";
        } catch (const RecordReadError& e) {
            const QString what = QString::fromUtf8(e.what());
            // U+2026 is the "…" that marks a shortened message; chopped(1) drops it and leaves the
            // prefix to compare.
            if (row.message.endsWith(QChar(0x2026)))
                EXPECT_TRUE(what.startsWith(row.message.chopped(1))) << e.what();
            else
                EXPECT_EQ(what, row.message);
        }
        EXPECT_EQ(bytes(), row.content);
        EXPECT_EQ(dataFiles(), QStringList{QStringLiteral("tiny.json")});
    }
}

// Large files are decoded element by element on several workers: the result must still be the
// file's order, the first bad element must be the one named, and a syntax error anywhere must
// win over a bad record, as when the whole text goes through one parser.
TEST_F(JsonStore, ALargeFileReadsInFileOrderAndNamesItsFirstBadElement)
{
    // The text value holds brackets, braces, a comma, escaped quotes and a backslash, so code that
    // looks for element borders without tracking strings would cut in the wrong place. The extra
    // part lands after that value, just before the closing brace.
    const auto element = [](int i, const char* extra = "") {
        return QStringLiteral(R"({"id":"n%1","createdAt":"2026-03-01T10:00:00.000","text":"],[{\"x\":1},\\\"\n%1"%2})")
            .arg(i)
            .arg(QLatin1String(extra))
            .toUtf8();
    };
    // Hides the fixture's file() within this test. It returns the whole text of 2000 elements,
    // taking the replacement where the map has one for that index, with a byte order mark in front
    // and uneven whitespace between elements.
    const auto file = [&](const std::map<int, QByteArray>& replaced) {
        QByteArray text = "\xEF\xBB\xBF[\n";
        for (int i = 0; i < 2000; ++i) {
            text += (i ? ",\n " : " ");
            text += replaced.count(i) ? replaced.at(i) : element(i);
        }
        return text + "\n]\n";
    };

    put(file({}));
    const RecordList<Tiny> read = await(store.loadAll());
    ASSERT_EQ(read.size(), 2000);
    // The first two, one near the middle and the last would show a shift or a swap between the
    // parts.
    for (int i : {0, 1, 999, 1999}) {
        EXPECT_EQ(read[i]->id, QStringLiteral("n%1").arg(i));
        EXPECT_EQ(read[i]->text, QStringLiteral("],[{\"x\":1},\\\"\n%1").arg(i));
    }

    struct Row {
        std::map<int, QByteArray> replaced;
        QString message;
    };
    // Row one has bad records at 700 and 1500 and must name 700, whichever worker finishes first.
    // Row three has a bad record at 300 and a stray comma at 1800, and the comma wins. Row four
    // shows that the byte order mark accepted at the start of the file is an error inside it. Row
    // five closes an object with a square bracket.
    const Row rows[] = {
        {{{1500, element(1500, R"(,"capo":"2")")}, {700, element(700, R"(,"capo":true)")}},
         R"(tiny.json: element 700: "capo": expected a number, found a truth value)"},
        {{{1999, "7"}}, "tiny.json: element 1999: expected an object, found a number"},
        {{{300, element(300, R"(,"capo":"2")")}, {1800, element(1800, ",")}}, "tiny.json: not valid JSON: …"},
        {{{1000, "\xEF\xBB\xBF" + element(1000)}}, "tiny.json: not valid JSON: …"},
        {{{5, "{\"id\":\"n5\",\"createdAt\":\"2026-03-01T10:00:00.000\"]"}}, "tiny.json: not valid JSON: …"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message.toStdString());
        const QByteArray content = file(row.replaced);
        put(content);
        try {
            await(store.loadAll());
            ADD_FAILURE() << "the load succeeded";
        } catch (const RecordReadError& e) {
            const QString what = QString::fromUtf8(e.what());
            if (row.message.endsWith(QChar(0x2026)))
                EXPECT_TRUE(what.startsWith(row.message.chopped(1))) << e.what();
            else
                EXPECT_EQ(what, row.message);
        }
        EXPECT_EQ(bytes(), content);
    }
}

TEST_F(JsonStore, SavesOneCompactUtf8LineThatReadsBackEqual)
{
    // Covers microseconds, a trailing Z, characters outside ASCII, quotes, a newline and a
    // backslash, and in the second record an absent number and a null string.
    const RecordList<Tiny> saved = list({
        {"a", stamp("2026-03-01T10:00:00.000123"), 2, QStringLiteral("Grüße, \"Käpt'n\"\n\\ ♪")},
        {"b", stamp("2026-07-01T23:59:59.500Z"), std::nullopt, QString()},
    });
    await(store.saveAll(saved));
    EXPECT_EQ(QString::fromUtf8(bytes()),
              QStringLiteral(R"([{"id":"a","createdAt":"2026-03-01T10:00:00.000123","capo":2,"text":"Grüße, \"Käpt'n\"\n\\ ♪"},)"
                             R"({"id":"b","createdAt":"2026-07-01T23:59:59.500Z","capo":null,"text":""}])"));
    // The null string comes back as an empty one; QString treats the two as equal, so the
    // comparison holds.
    EXPECT_EQ(values(await(store.loadAll())), values(saved));
    EXPECT_EQ(dataFiles(), QStringList{QStringLiteral("tiny.json")});
}

TEST_F(JsonStore, ALeftoverTemporaryFileNeitherDisturbsALoadNorSurvivesASave)
{
    put(kValid);
    // Stands for a write that was cut short: half a record beside an intact target.
    put("{half a wri", file() + QStringLiteral(".tmp"));
    EXPECT_EQ(await(store.loadAll()).size(), 1);

    await(store.saveAll({}));
    EXPECT_EQ(bytes(), QByteArray("[]"));
    EXPECT_FALSE(QFile::exists(file() + QStringLiteral(".tmp")));
    EXPECT_TRUE(await(store.loadAll()).isEmpty());
}

TEST_F(JsonStore, AFailedRenameEndsWithTheNewTextWrittenDirectly)
{
    put(kValid);
    // The hook returns an errno to fail a step with, or 0 to let it go ahead. EXDEV is what a
    // rename across file systems gives.
    setAtomicWriteFault([](AtomicWriteStep step) { return step == AtomicWriteStep::Rename ? EXDEV : 0; });
    // No exception is expected here: the new text still reaches the target, so the save counts as
    // done. The stamp gains its ".000" when written.
    await(store.saveAll(list({{"z", stamp("2026-03-01T10:00:00"), 1, "new"}})));
    EXPECT_EQ(bytes(), QByteArray(R"([{"id":"z","createdAt":"2026-03-01T10:00:00.000","capo":1,"text":"new"}])"));
    EXPECT_FALSE(QFile::exists(file() + QStringLiteral(".tmp")));
}

TEST_F(JsonStore, AFailedWriteOfTheTemporaryFileFailsTheSaveAndKeepsTheTarget)
{
    put(kValid);
    // Unlike a failed rename, this must not lead on to a direct write, since the target still
    // holds the last good text.
    setAtomicWriteFault([](AtomicWriteStep step) { return step == AtomicWriteStep::WriteTemp ? ENOSPC : 0; });
    try {
        await(store.saveAll(list({{"z", stamp("2026-03-01T10:00:00"), 1, "new"}})));
        ADD_FAILURE() << "the save succeeded";
    } catch (const FileWriteError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << e.what();
    }
    EXPECT_EQ(bytes(), kValid);
}

TEST_F(JsonStore, AnUnwritableFolderFailsTheSaveWithThePathAndTheReason)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    put(kValid);
    // The owner may list and enter the folder but not create or rename anything in it.
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    ASSERT_TRUE(QFile::setPermissions(home.dataDir(), readOnly));
    try {
        await(store.saveAll({}));
        ADD_FAILURE() << "the save succeeded";
    } catch (const FileWriteError& e) {
        const QString what = QString::fromUtf8(e.what());
        EXPECT_TRUE(what.contains(file())) << e.what();
        EXPECT_TRUE(what.contains(QString::fromLocal8Bit(std::strerror(EACCES)))) << e.what();
    }
    // Without write permission on the folder, its entries could not be deleted afterwards.
    QFile::setPermissions(home.dataDir(), readOnly | QFileDevice::WriteOwner);
    EXPECT_EQ(bytes(), kValid);
}

TEST_F(JsonStore, RefusesToSaveAfterAFailedLoadUntilALoadSucceeds)
{
    // A store that has never loaded may save.
    await(store.saveAll(list({{"a", stamp("2026-03-01T10:00:00"), {}, {}}})));
    // The two {} fields are an empty capo and an empty text, which gives the same bytes as kValid.
    EXPECT_EQ(bytes(), kValid);

    // Valid JSON, but capo is text where a number is expected, so it is the record that fails and
    // not the parser.
    const QByteArray broken = R"([{"id":"a","createdAt":"2026-03-01T10:00:00.000","capo":"2"}])";
    put(broken);
    EXPECT_THROW(await(store.loadAll()), RecordReadError);
    try {
        await(store.saveAll({}));
        ADD_FAILURE() << "the save was not refused";
    } catch (const StoreNotReadError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), file() + QStringLiteral(" was not read successfully; refusing to overwrite it"));
    }
    EXPECT_EQ(bytes(), broken);

    // The load has to come before the save: it is the successful read that lifts the refusal.
    put(kValid);
    EXPECT_EQ(await(store.loadAll()).size(), 1);
    await(store.saveAll({}));
    EXPECT_EQ(bytes(), QByteArray("[]"));
}

// A text nested past the shared limit fails whole like any unreadable file before anything is
// parsed or copied (a songs.json 60,000 deep once overflowed the stack), and is then never
// overwritten. The array and the record take two of the levels.
TEST_F(JsonStore, AFileNestedTooDeeplyFailsWholeAndIsNeitherChangedNorOverwritten)
{
    // deep(3) gives "[[[]]]", three levels.
    const auto deep = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    // Hangs the value on the key "x", which the record does not read, so only its depth can make
    // the load fail.
    const auto withExtra = [](const QByteArray& value) {
        return QByteArray(R"([{"id":"a","createdAt":"2026-03-01T10:00:00.000","x":)") + value + QByteArray("}]");
    };
    struct Row {
        const char* name;
        QByteArray content;
        bool loads;
    };
    // With the limit at 256, the first row nests 254 brackets inside the array and the record, 256
    // levels in all, and loads; one more makes 257 and fails. Brackets inside a string are not
    // levels, so the last row loads despite its 60,000.
    const Row rows[] = {
        {"at the limit", withExtra(deep(jsonread::kMaxDepth - 2)), true},
        {"one past the limit", withExtra(deep(jsonread::kMaxDepth - 1)), false},
        {"sixty thousand deep", withExtra(deep(60'000)), false},
        {"not laid out as an array", QByteArray(R"({"x":)") + deep(60'000) + QByteArray("}"), false},
        {"deep brackets in a string", withExtra(QByteArray("\"") + QByteArray(60'000, '[') + QByteArray("\"")), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        put(row.content);
        if (row.loads) {
            EXPECT_EQ(await(store.loadAll()).size(), 1);
            continue;
        }
        try {
            const RecordList<Tiny> records = await(store.loadAll());
            ADD_FAILURE() << "read " << records.size() << " records";
        } catch (const RecordReadError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("tiny.json: nested too deeply (more than 256 levels)"));
        }
        EXPECT_THROW(await(store.saveAll(list({{"z", stamp("2026-03-01T10:00:00"), 1, "new"}}))), StoreNotReadError);
        EXPECT_EQ(bytes(), row.content);
        EXPECT_EQ(dataFiles(), QStringList{QStringLiteral("tiny.json")});
    }
}

TEST_F(JsonStore, ALoadWaitsForTheSavesBeforeIt)
{
    put(kValid);
    WorkerLatch latch;
    // Installed before the save, as the worker runs it just ahead of the write.
    store.setBeforeWriteForTest(latch.hook());
    QCoro::Task<> save = store.saveAll({});
    latch.waitUntilHeld();
    // Started while the write is still held. A load that did not queue behind the save would find
    // the one record of kValid instead of an empty list.
    QCoro::Task<RecordList<Tiny>> load = store.loadAll();
    latch.release();
    EXPECT_TRUE(await(std::move(load)).isEmpty());
    await(std::move(save));
}

TEST_F(JsonStore, TheSavedStateIsTheStateAtTheCall)
{
    // Both modes owe the caller the same promise, wherever the text is produced.
    for (EncodeOn encodeOn : {EncodeOn::CallingThread, EncodeOn::Worker}) {
        TinyStore tiny(QStringLiteral("tiny.json"), encodeOn);
        WorkerLatch latch;
        tiny.setBeforeWriteForTest(latch.hook());
        const RecordList<Tiny> records = list({{"a", stamp("2026-03-01T10:00:00"), {}, {}}});
        QCoro::Task<> save = tiny.saveAll(records);
        latch.waitUntilHeld();
        // The list shares its records with the caller, so a save that kept just the pointers could
        // pick up this change while the worker is held.
        records[0]->text = QStringLiteral("changed after the call");
        latch.release();
        await(std::move(save));
        EXPECT_EQ(bytes(), kValid);
    }
}

} // namespace
