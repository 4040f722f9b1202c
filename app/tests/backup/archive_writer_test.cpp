/*
 * Packs a small library folder into a ZIP archive and checks the result both with outside tools
 * (unzip and zipinfo) and with the program's own restore code. The archive tests share a temporary
 * home with a data folder to pack and an out folder for the archives, so a leftover partial file
 * shows up as an extra entry in out. Some tests change what the writer meets: a file it cannot
 * open, names it cannot store, a failure at the moment of closing. The last test covers the
 * loading of libzip itself.
 */
#include "raw_named_file.h"

#include "features/settings/auto_backup/libzip_binding.h"
#include "features/settings/auto_backup/zip_folder.h"
#include "features/settings/backup/restore_archive.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <sys/time.h>

namespace {

// One entry as zipinfo prints it: the mode such as "-rw-r--r--", the system "unx" and the method,
// where "defN" means deflated and "stor" means stored as it is.
struct Listed {
    QString mode, system, method;
    QDateTime time;
};

// Waits up to 60 seconds for the tool to end. A tool that cannot be started gives empty text, so
// the checks on its output fail.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// zipinfo -T: "-rw-r--r--  3.0 unx  2 tx defN 20260305.090700 notes.json"
std::map<QString, Listed> zipinfo(const QString& archive)
{
    std::map<QString, Listed> entries;
    const QStringList lines = run(QStringLiteral("zipinfo"), {QStringLiteral("-T"), archive}).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Keeps only the entries. In the example above, fields 0 to 6 are mode, version, system,
        // size, type, method and time, and the name begins at field 7. The header and the total
        // can also have eight words or more, but they do not begin with a mode of ten characters.
        if (f.size() < 8 || f[0].size() != 10)
            continue;
        // A name with spaces was split into several fields, so everything from field 7 on is
        // joined again.
        entries[f.mid(7).join(QLatin1Char(' '))] = {f[0], f[2], f[5],
                                                   QDateTime::fromString(f[6], QStringLiteral("yyyyMMdd.HHmmss"))};
    }
    return entries;
}

// With mtimeSecs at 0 the file keeps the time of writing. ASSERT_ macros need a function that
// returns void, and they leave only this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes, qint64 mtimeSecs = 0)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    // Closing writes out what is still buffered. Done after utimes(), that write would set the
    // modification time to the present again.
    f.close();
    if (mtimeSecs > 0) {
        const timeval times[2] = {{mtimeSecs, 0}, {mtimeSecs, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
    }
}

// Gives relative names in sorted order, so the list can be compared with the keys of a std::map.
// The iterator does not go into linked folders, but a link to a file is listed like a file.
QStringList filesBelow(const QString& dir)
{
    QStringList names;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(dir).relativeFilePath(it.next());
    names.sort();
    return names;
}

class ArchiveWriterTest : public TempHomeTest
{
protected:
    ArchiveWriterTest()
    {
        data = home.dataDir();
        out = home.path() + QStringLiteral("/out");
        QDir().mkpath(out);
    }
    // The seams stay in force beyond the test object, so an empty set is put back for the next
    // test.
    ~ArchiveWriterTest() override { setZipWriterSeamsForTest({}); }

    // Five files of different kinds: text that compresses, media that is stored as it is (one with
    // its extension in capitals), and files under trash and logs, which belong in the archive too.
    // Two get a fixed time, so an archive stamped with the time of packing would be noticed.
    void fillLibrary()
    {
        writeFile(data + QStringLiteral("/notes.json"), QByteArray(5000, '[') + QByteArray(5000, ']'), 1772701620);
        writeFile(data + QStringLiteral("/recordings/Take.WAV"), QByteArray(4000, 'w'), 1772000000);
        writeFile(data + QStringLiteral("/images/a.png"), QByteArray(3000, 'p'));
        writeFile(data + QStringLiteral("/trash/x.json"), QByteArray("{\"type\":\"note\"}"));
        writeFile(data + QStringLiteral("/logs/melvarra.log"), QByteArray("line\n").repeated(200));
    }

    QString data, out;
};

TEST_F(ArchiveWriterTest, ArchiveOfALibraryPassesTheOutsideCheckers)
{
    fillLibrary();
    writeFile(home.path() + QStringLiteral("/elsewhere/secret.txt"), "not mine");
    // Both links lead out of the library folder. Following them would pack files that do not
    // belong to the library.
    ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/elsewhere/secret.txt"), data + QStringLiteral("/linked.txt")));
    ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/elsewhere"), data + QStringLiteral("/linkedDir")));
    const QString archive = out + QStringLiteral("/melvarra_backup_20260305_090700.zip");

    await(zipFolderToFile(data, archive));

    int code = -1;
    EXPECT_TRUE(run(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}, &code).contains(QStringLiteral("No errors detected")));
    EXPECT_EQ(code, 0);
    const std::map<QString, Listed> listed = zipinfo(archive);
    QStringList names;
    for (const auto& [name, entry] : listed)
        names << name;
    QStringList regular;
    // filesBelow() lists the link to a file, so it is dropped from the expected names by its
    // prefix.
    for (const QString& name : filesBelow(data))
        if (!name.startsWith(QStringLiteral("linked")))
            regular << name;
    EXPECT_EQ(names, regular) << "links not followed";
    EXPECT_EQ(names.size(), 5);
    // The extension decides the method, in capitals too: Take.WAV is stored, while the JSON files
    // and the log are deflated.
    const std::map<QString, QString> methods{{"notes.json", "defN"},         {"recordings/Take.WAV", "stor"},
                                             {"images/a.png", "stor"},       {"trash/x.json", "defN"},
                                             {"logs/melvarra.log", "defN"}};
    for (const auto& [name, method] : methods) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(listed.count(name));
        const Listed& entry = listed.at(name);
        EXPECT_EQ(entry.method, method);
        EXPECT_EQ(entry.mode, QStringLiteral("-rw-r--r--"));
        EXPECT_EQ(entry.system, QStringLiteral("unx"));
        const QDateTime modified = QFileInfo(data + QLatin1Char('/') + name).lastModified();
        // The classic ZIP time field counts in steps of two seconds, so a difference of up to 2 is
        // accepted.
        EXPECT_LE(std::abs(entry.time.secsTo(modified)), 2) << entry.time.toString().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(archive + QStringLiteral(".part")));
    // Looks at the whole folder, so a temporary file under some other name would be found as well.
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QFileInfo(archive).fileName()});

    // What the restore reads back is what was packed.
    const QString staging = home.path() + QStringLiteral("/check");
    const UnpackOutcome outcome = restoreArchiveToStaging(archive, staging);
    ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.holdsLibrary);
    for (const auto& [name, method] : methods) {
        QFile a(data + QLatin1Char('/') + name), b(staging + QLatin1Char('/') + name);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(a.readAll(), b.readAll()) << name.toStdString();
    }
}

// Only the last extension counts, and it has to match in full: "a.png.txt" is a text file,
// "a.wave" is not "wav", and the bare name "wav" has no extension at all.
TEST_F(ArchiveWriterTest, StoredExtensionsIgnoreCase)
{
    for (const char* name : {"a.wav", "b.M4A", "c.mp3", "d.aac", "e.ogg", "f.opus", "g.FLAC", "h.jpg", "i.jpeg",
                             "j.png", "k.webp", "l.Zip"})
        EXPECT_TRUE(storedUncompressed(QString::fromLatin1(name))) << name;
    for (const char* name : {"notes.json", "melvarra.log", "wav", "a.wave", "a.png.txt"})
        EXPECT_FALSE(storedUncompressed(QString::fromLatin1(name))) << name;
}

TEST_F(ArchiveWriterTest, EmptyOrMissingFolderGivesTheEmptyArchive)
{
    // Folders get no entry of their own, so a folder that holds only other folders gives the same
    // archive as a missing one.
    QDir().mkpath(data + QStringLiteral("/empty/nested"));
    for (const QString& dir : {data + QStringLiteral("/empty"), data + QStringLiteral("/missing")}) {
        SCOPED_TRACE(dir.toStdString());
        const QString archive = out + QStringLiteral("/empty.zip");
        // Both rounds write to the same name. Removing the file makes sure that the second round
        // does not read the archive of the first.
        QFile::remove(archive);
        await(zipFolderToFile(dir, archive));
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // A ZIP without entries consists of its end record alone: four signature bytes and 18 zero
        // bytes, 22 in all.
        EXPECT_EQ(f.readAll(), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
        const UnpackOutcome outcome = restoreArchiveToStaging(archive, home.path() + QStringLiteral("/check"));
        EXPECT_TRUE(outcome.ok()) << outcome.error.toStdString();
        EXPECT_EQ(outcome.written, 0);
        EXPECT_FALSE(QFileInfo::exists(archive + QStringLiteral(".part")));
    }
}

TEST_F(ArchiveWriterTest, FileThatCannotBeOpenedIsLeftOut)
{
    fillLibrary();
    // The seam answers in place of a real attempt to open the file. Permission bits would not do,
    // since a test run as root can read the file anyway.
    setZipWriterSeamsForTest({.openTest = [](const QString& path) { return !path.endsWith(QStringLiteral("Take.WAV")); },
                              .beforeClose = {}});
    const QString archive = out + QStringLiteral("/a.zip");
    const LeftOutFiles leftOut = await(zipFolderToFile(data, archive));
    const std::map<QString, Listed> listed = zipinfo(archive);
    // Four of the five files are packed: one that cannot be opened costs only itself and is named
    // in the report, and the archive is still written.
    EXPECT_EQ(listed.size(), 4u);
    EXPECT_FALSE(listed.count(QStringLiteral("recordings/Take.WAV")));
    EXPECT_TRUE(listed.count(QStringLiteral("notes.json")));
    EXPECT_EQ(leftOut.count, 1);
    EXPECT_EQ(leftOut.summary(QStringLiteral("read")).toStdString(),
              "1 file could not be read and was left out: recordings/Take.WAV");
}

TEST_F(ArchiveWriterTest, NamesThatAreNotUtf8AreLeftOutAndNamedNotAFailure)
{
    fillLibrary();
    // Names other programs wrote in a legacy encoding: single bytes that are not UTF-8.
    const QByteArray names[] = {"caf\xe9.txt", "images/\xff.png", "recordings/d\xe9mo.wav", "x\x01.txt"};
    // The last name is valid UTF-8 but contains a control character. It is left out like the other
    // three, which makes the count four.
    for (const QByteArray& name : names)
        writeRawNamed(data, name, "bytes");
    const QString archive = out + QStringLiteral("/latin1.zip");

    const LeftOutFiles leftOut = await(zipFolderToFile(data, archive));

    int code = -1;
    EXPECT_TRUE(run(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}, &code).contains(QStringLiteral("No errors detected")));
    QStringList listed;
    for (const auto& [name, entry] : zipinfo(archive))
        listed << name;
    EXPECT_EQ(listed, (QStringList{QStringLiteral("images/a.png"), QStringLiteral("logs/melvarra.log"),
                                   QStringLiteral("notes.json"), QStringLiteral("recordings/Take.WAV"),
                                   QStringLiteral("trash/x.json")}));
    EXPECT_EQ(leftOut.count, 4);
    // In name order, shown as well as a name that is not UTF-8 can be.
    EXPECT_EQ(leftOut.firstNames, (QStringList{QFile::decodeName(names[0]), QFile::decodeName(names[1]),
                                               QFile::decodeName(names[2])}));
    EXPECT_TRUE(leftOut.summary(QStringLiteral("read"))
                    .startsWith(QStringLiteral("4 files could not be read and were left out: caf")));
    // Only the first three names are kept, so with four files left out the summary ends by
    // counting the one it does not name.
    EXPECT_TRUE(leftOut.summary(QStringLiteral("read")).endsWith(QStringLiteral(" and 1 more")));
}

// Both cases fail only at the point of closing, after the folder has been walked. The error has to
// reach the caller with its reason, and the out folder has to be as empty as before.
TEST_F(ArchiveWriterTest, FailureAtCloseLeavesNothing)
{
    struct Case {
        const char* name;
        std::function<void(const QString& data)> atClose;
        QString errorPart;
    };
    const std::vector<Case> cases{
        {"seam throws", [](const QString&) { throw std::runtime_error("No space left on device"); },
         QStringLiteral("No space left on device")},
        // libzip reads the files only now: one gone since the walk fails the whole archive.
        {"file gone before close", [](const QString& dir) { QFile::remove(dir + QStringLiteral("/notes.json")); },
         QStringLiteral("No such file or directory")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled anew for each case, so that no case depends on a file that another one has
        // removed.
        fillLibrary();
        const QString archive = out + QStringLiteral("/b.zip");
        const QString dir = data;
        setZipWriterSeamsForTest({.openTest = {}, .beforeClose = [&c, dir] { c.atClose(dir); }});
        try {
            // The writer's error comes out of await() as an exception, so reaching the next line
            // means that the writing went through.
            await(zipFolderToFile(data, archive));
            ADD_FAILURE() << "the writer did not fail";
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.errorPart)) << e.what();
        }
        // Hidden files are listed too, so a leftover whose name begins with a dot would count.
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList()) << "no archive, no .part, no leftovers";
    }
}

// libzip is loaded when first used; a library that is missing or lacks a function is refused with
// the reason, and the system's own binds every function.
TEST(LibZipBindingTest, BindsEveryFunctionOrNamesWhyNot)
{
    const LibZip& zip = libzip();
    EXPECT_NE(zip.open, nullptr);
    EXPECT_NE(zip.stat_init, nullptr);
    // The same address twice means that one loaded binding serves every caller.
    EXPECT_EQ(&libzip(), &zip) << "loaded once";

    struct Case {
        const char* library;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"/nonexistent/libzip.so.4", "/nonexistent/libzip.so.4: cannot open shared object file"},
        // A real library without libzip's functions.
        {"libz.so.1", "it has no zip_close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        try {
            // Called directly with a name, because libzip() hands out the binding it has already
            // loaded.
            loadLibZip(c.library);
            ADD_FAILURE() << "loaded";
        } catch (const LibZipUnavailable& e) {
            const std::string what = e.what();
            // Searching backwards from position 0 can match only at the very start, so this checks
            // that the message begins with the general sentence; the reason is looked for
            // separately.
            EXPECT_EQ(what.rfind("the ZIP library could not be loaded: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.reasonPart), std::string::npos) << what;
        }
    }
}

} // namespace
