/*
 * Builds damaged or hostile ZIP archives in memory, writes each to a temporary home and hands it
 * to restoreArchiveToStaging. One test walks a table of cases and compares the outcome's error,
 * its skipped list and the staged files with what the case expects. It also compares the paths
 * under the home before and after, so a write that escapes the staging folder shows up. The other
 * test plants symbolic links at the staging place and checks that the file behind them keeps its
 * bytes. The fixture holds the staging path both tests use.
 */
#include "hand_zip.h"

#include "features/settings/backup/restore_archive.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <unistd.h>

namespace {

// 64 bits wide because the cases multiply it: 4 * kGiB is 2^32, which no longer fits in 32 bits.
constexpr uint64_t kGiB = uint64_t(1) << 30;

// The name ends at its first NUL, because QByteArray(const char*) measures the text that way. A
// name with a NUL inside has to go through named().
HandEntry file(const char* name, const QByteArray& body)
{
    return HandEntry{.name = QByteArray(name), .body = body};
}

// Takes the name with its length, so NUL bytes, raw bytes and names put together at run time
// arrive whole.
HandEntry named(const QByteArray& name, const QByteArray& body)
{
    return HandEntry{.name = name, .body = body};
}

// An empty JSON array is enough for a store here; the archive cases compare the staged bytes and
// never look for records.
const QByteArray kNotes = QByteArrayLiteral("[]");

// Outside every temporary home: a name no test run can find by chance.
QString outsideTarget()
{
    // The process id stays the same for the whole run, so the clean-up, the entry names and the
    // final checks all get the same path.
    return QStringLiteral("/tmp/melvarra_hostile_%1").arg(::getpid());
}

// Declares 10 * 1 GiB unpacked while the compressed bytes are written once, which makes the
// declared total thousands of times the archive's size.
QByteArray bombArchive()
{
    // One body of 1 GiB of zeros (about 1 MB deflated) shared by ten directory records.
    uint32_t crc = 0;
    // Fills crc as well as returning the body, so it must run before the entries are made. The CRC
    // has to be passed on, since the default would be taken over the deflated bytes.
    const QByteArray body = rawDeflateZeros(kGiB, &crc);
    std::vector<HandEntry> entries;
    entries.push_back(HandEntry{.name = "notes.json", .body = body, .method = 8, .crc = crc, .uncompressedSize = kGiB});
    // Starts at 1 because entry 0 owns the body; copy1 to copy9 point back to it through
    // sharesBodyOf = 0.
    for (int i = 1; i < 10; ++i)
        entries.push_back(HandEntry{.name = QByteArray("copy") + QByteArray::number(i), .body = body, .method = 8,
                                    .crc = crc, .uncompressedSize = kGiB, .sharesBodyOf = 0});
    return handZip(entries);
}

// Keeps the first half of the directory's bytes and puts the end record straight after them. If
// the directory began at 200 and the end record at 360, bytes 0 to 279 would stay and 280 to 359
// would go.
QByteArray centralDirectoryCutShort()
{
    const QByteArray whole = handZip({file("notes.json", kNotes), file("songs.json", kNotes), file("b.txt", "b")});
    // Drop the middle of the directory but keep the end record that still counts three entries.
    const int directory = whole.indexOf(QByteArray("PK\x01\x02", 4));
    // The signature search finds the real end record because none of the three names and bodies
    // contains those bytes.
    const int end = whole.indexOf(QByteArray("PK\x05\x06", 4));
    return whole.left(directory + (end - directory) / 2) + whole.mid(end);
}

// One row of the table. The rows fill it by position, so a field added in the middle or moved
// would shift the values of every longer row.
struct HostileCase {
    const char* name;
    // A function rather than ready bytes, so an archive such as the 1 GiB bomb is built only when
    // its row is reached.
    std::function<QByteArray()> archive;
    // Expected outcome: empty error means unpacked; otherwise a part of the error text.
    QString errorPart{};
    // Checked only when the unpack succeeds. A store at the top level makes it true, also when
    // spelled NOTES.JSON; a store in a subfolder does not.
    bool holdsLibrary = false;
    // Files the staging folder must hold afterwards, with their bytes.
    std::map<QString, QByteArray> staged{};
    // Number of entries left out of a successful unpack. Folder entries do not count: the images/
    // row expects 0.
    int skipped = 0;
    // Most rows keep the defaults. The disk space row offers 258 MiB for a 3 MiB store and still
    // expects a refusal, so room for the bare contents is not enough.
    UnpackLimits limits{};
};

// Gives each test a temporary home with a documents folder, and the helpers that write an archive
// and read back what the unpack left.
class RestoreArchiveTest : public TempHomeTest
{
protected:
    RestoreArchiveTest()
    {
        // Creates only the parent. The staging folder is left to the code under test, so that its
        // absence after a failed unpack means something.
        QDir().mkpath(home.documents());
        staging = home.documents() + QStringLiteral("/.melvarra_restore");
    }

    // Each call overwrites the same incoming.zip. The file is closed, and so flushed, when out
    // goes out of scope, before the caller can open the path. EXPECT is used because ASSERT cannot
    // return from a function that yields a value.
    QString writeArchive(const QByteArray& bytes)
    {
        const QString path = home.path() + QStringLiteral("/incoming.zip");
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        return path;
    }

    // Every path under the home, staging left out.
    QStringList homeTree() const
    {
        // Lists paths, not contents: a new, missing or renamed file changes the result, an
        // overwritten one does not.
        QStringList paths;
        // Hidden and System bring in dot files and special files such as pipes, which a plain
        // listing would pass over.
        QDirIterator it(home.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.startsWith(staging))
                paths << path;
        }
        // QDirIterator promises no order, so two listings can be compared only once sorted.
        paths.sort();
        return paths;
    }

    // Maps each staged file's path relative to staging, such as recordings/a.wav, to its bytes.
    // Folders do not appear, and a missing staging folder gives an empty map.
    std::map<QString, QByteArray> stagedFiles() const
    {
        std::map<QString, QByteArray> files;
        QDirIterator it(staging, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            files[QDir(staging).relativeFilePath(path)] = f.readAll();
        }
        return files;
    }

    QString staging;
};

// Runs each row through the same steps: write the archive, list the home, unpack, compare, clear
// staging. Rows with an error text must leave no staging folder; rows without one must match the
// staged files exactly.
TEST_F(RestoreArchiveTest, HostileArchivesWriteNothingOutsideStaging)
{
    // Process ids are reused, so a file left by an earlier run could otherwise fail the check at
    // the end of each row.
    QFile::remove(outsideTarget());
    // Some rows capture this by reference, so it has to outlive the table and the loop below.
    const QByteArray outsideName = outsideTarget().toUtf8();
    // After name and archive come errorPart, holdsLibrary, staged, skipped and limits. So {},
    // true, {{"notes.json", kNotes}}, 1 reads: no error, a library found, one file staged, one
    // entry left out.
    const std::vector<HostileCase> cases{
        {"dot-dot name beside a store", [] { return handZip({file("../x.txt", "x"), file("notes.json", kNotes)}); },
         {}, true, {{"notes.json", kNotes}}, 1},
        {"absolute name", [&] { return handZip({named(outsideName, "x"), file("notes.json", kNotes)}); },
         {}, true, {{"notes.json", kNotes}}, 1},
        {"drive letter", [] { return handZip({file("C:/x", "x"), file("notes.json", kNotes)}); },
         {}, true, {{"notes.json", kNotes}}, 1},
        {"backslashes climbing out", [] { return handZip({file("a\\..\\..\\x", "x"), file("notes.json", kNotes)}); },
         {}, true, {{"notes.json", kNotes}}, 1},
        {"backslashes inside", [] { return handZip({file("recordings\\a.wav", "w"), file("notes.json", kNotes)}); },
         {}, true, {{"notes.json", kNotes}, {"recordings/a.wav", "w"}}, 0},
        {"symlink entry",
         [&] {
             // A ZIP stores a link's target as the entry's body, so this link would lead to the
             // outside path if it were created.
             HandEntry link = named("link", outsideName);
             // Octal 0120000 is the symbolic link type in a Unix mode; 0777 is the permission
             // part.
             link.unixMode = 0120777;
             return handZip({link, file("notes.json", kNotes)});
         },
         {}, true, {{"notes.json", kNotes}}, 1},
        {"device entry",
         [] {
             HandEntry fifo = file("fifo", "");
             // Octal 0010000 marks a named pipe, which is neither a regular file nor a folder.
             fifo.unixMode = 0010644;
             return handZip({fifo, file("notes.json", kNotes)});
         },
         {}, true, {{"notes.json", kNotes}}, 1},
        {"duplicate names are refused, never settled by order",
         [] { return handZip({file("notes.json", "[1]"), file("notes.json", "[2]")}); },
         QStringLiteral("that zip holds both notes.json and notes.json — it looks damaged")},
        {"duplicate media names through other spellings",
         [] { return handZip({file("notes.json", kNotes), file("a/b", "1"), file("a//./b", "2")}); },
         QStringLiteral("that zip holds both a/b and a//./b — it looks damaged")},
        {"upper-case store at the top", [] { return handZip({file("NOTES.JSON", kNotes)}); },
         {}, true, {{"notes.json", kNotes}}, 0},
        {"store names differing only in case",
         [] { return handZip({file("songs.json", "[1]"), file("Songs.json", "[2]")}); },
         QStringLiteral("that zip holds both songs.json and Songs.json — it looks damaged")},
        {"media names differing only in case",
         [] { return handZip({file("notes.json", kNotes), file("images/Cover.png", "1"), file("IMAGES/cover.PNG", "2")}); },
         QStringLiteral("that zip holds both images/Cover.png and IMAGES/cover.PNG — it looks damaged")},
        {"names differing in case beyond ASCII",
         [] { return handZip({file("notes.json", kNotes), file("\xc3\x89t\xc3\xa9.wav", "1"), file("\xc3\xa9t\xc3\xa9.wav", "2")}); },
         QStringLiteral("— it looks damaged")},
        {"stores only in a subfolder", [] { return handZip({file("melvarra/notes.json", kNotes)}); },
         {}, false, {{"melvarra/notes.json", kNotes}}, 0},
        {"name with NUL", [&] { return handZip({named(QByteArray("notes.json\0/../../x", 19), "x")}); },
         {}, false, {}, 1},
        {"name without the UTF-8 flag read as CP437",
         [] {
             // In CP437 the byte 0x82 is é. On its own it is not valid UTF-8, so the name cannot
             // be taken as such.
             HandEntry legacy = file("recordings/Caf\x82 take.wav", "w");
             legacy.utf8Flag = false;
             // 0xFF and 0xFE never occur in UTF-8. CP437 reads them as a no-break space and a
             // black square, which gives the expected name below.
             HandEntry bytes = file("\xff\xfe.json", "x");
             bytes.utf8Flag = false;
             return handZip({legacy, bytes, file("notes.json", kNotes)});
         },
         {}, true,
         {{"notes.json", kNotes}, {QStringLiteral("recordings/Café take.wav"), "w"}, {QStringLiteral("\u00a0\u25a0.json"), "x"}},
         0},
        {"name without the flag that is valid UTF-8 stays UTF-8",
         [] {
             // C3 A9 is é in UTF-8, but CP437 would turn it into two other characters. The
             // expected Café.wav shows that UTF-8 is tried before CP437.
             HandEntry unflagged = file("Caf\xc3\xa9.wav", "w");
             unflagged.utf8Flag = false;
             return handZip({unflagged, file("notes.json", kNotes)});
         },
         {}, true, {{"notes.json", kNotes}, {QStringLiteral("Café.wav"), "w"}}, 0},
        {"name part over 255 bytes left out, 255 kept",
         [] {
             // The limit counts the extension: 251 + 4 for ".wav" is exactly 255 and stays, 256 +
             // 4 is 260 and goes.
             return handZip({file("notes.json", kNotes), named("recordings/" + QByteArray(256, 'a') + ".wav", "w"),
                             named("recordings/" + QByteArray(251, 'b') + ".wav", "w")});
         },
         {}, true, {{"notes.json", kNotes}, {"recordings/" + QString(251, u'b') + ".wav", "w"}}, 1},
        {"media entries that cannot be read are left out",
         [] {
             HandEntry unknownMethod = file("images/cover.png", "png");
             unknownMethod.method = 6; // Implode: no longer read by anything (99 marks AES, which libzip refuses to open)
             // Method 14 is LZMA, so this entry fails while its data is being decoded, not because
             // the method is unknown.
             HandEntry notLzma = file("recordings/lzma.wav", "not LZMA at all");
             notLzma.method = 14;
             HandEntry badCrc = file("recordings/crc.wav", "RIFF");
             badCrc.crc = 1234;
             const QByteArray text(4096, 'z');
             // Inflates to 4096 bytes but declares 100. The CRC is that of the full text, so the
             // length is the only lie.
             HandEntry overlong{.name = "images/big.png", .body = rawDeflate(text), .method = 8, .crc = crc32Of(text),
                                .uncompressedSize = 100};
             // The four bad entries come first and b.txt last, so the row also shows that a media
             // failure does not stop the entries after it.
             return handZip({unknownMethod, notLzma, badCrc, overlong, file("notes.json", kNotes), file("b.txt", "b")});
         },
         {}, true, {{"notes.json", kNotes}, {"b.txt", "b"}}, 4},
        {"store with an unsupported compression method",
         [] {
             // The same method only drops a media file in the row above; on a store it fails the
             // whole unpack.
             HandEntry store = file("notes.json", kNotes);
             store.method = 6;
             return handZip({file("a.wav", "w"), store});
         },
         QStringLiteral("that zip's notes.json can't be read (Compression method not supported)")},
        {"store that is a link",
         [&] {
             // A link is skipped under an ordinary name, but under a store's name it has to be an
             // error, or the restore would go on without the songs.
             HandEntry link = named("songs.json", outsideName);
             link.unixMode = 0120777;
             return handZip({file("notes.json", kNotes), link});
         },
         QStringLiteral("that zip's songs.json can't be read (not a plain file)")},
        {"name of invalid UTF-8 flagged as UTF-8",
         [] { return handZip({file("\xff\xfe.json", "x"), file("notes.json", kNotes)}); },
         QStringLiteral("Zip archive inconsistent")},
        {"overlong UTF-8 dot-dot", [] { return handZip({file("\xc0\xae\xc0\xae/x", "x"), file("notes.json", kNotes)}); },
         {}, true, {{"notes.json", kNotes}}, 1},
        {"folder entries only carry their files", [] { return handZip({file("images/", ""), file("notes.json", kNotes)}); },
         {}, true, {{"notes.json", kNotes}}, 0},
        {"4 GiB declared with 1 KiB of data",
         [] {
             // Declares 2^32 bytes for 2^10 stored ones, about four million to one, which the
             // default limits refuse.
             HandEntry big = file("notes.json", QByteArray(1024, 'a'));
             big.uncompressedSize = 4 * kGiB;
             return handZip({big});
         },
         QStringLiteral("it looks damaged")},
        {"4 GiB declared with 1 KiB of data under wide limits",
         [] {
             // The same archive under limits of 2^30 for the factor and 2^50 free bytes. The
             // expected error changes, so a false size is still caught when the limits let it
             // pass.
             HandEntry big = file("notes.json", QByteArray(1024, 'a'));
             big.uncompressedSize = 4 * kGiB;
             return handZip({big});
         },
         QStringLiteral("Zip archive inconsistent"), false, {}, 0,
         UnpackLimits{.expansionFactor = qint64(1) << 30, .freeBytes = qint64(1) << 50}},
        {"1 MB deflating to 10 GB", bombArchive, QStringLiteral("that zip unpacks to far more than its size — it looks damaged")},
        {"more bytes than declared",
         [] {
             // The twin of the overlong image above: as media it is left out, as notes.json it
             // ends the unpack.
             const QByteArray text(4096, 'z');
             return handZip({HandEntry{.name = "notes.json", .body = rawDeflate(text), .method = 8, .crc = crc32Of(text),
                                       .uncompressedSize = 100}});
         },
         QStringLiteral("that zip's notes.json holds more than it declares — it looks damaged")},
        {"bad CRC", [] { return handZip({HandEntry{.name = "notes.json", .body = kNotes, .crc = 1234}}); },
         QStringLiteral("CRC")},
        {"central directory cut short", centralDirectoryCutShort, QStringLiteral("Zip archive inconsistent")},
        {"truncated archive",
         [] { return handZip({file("notes.json", kNotes), file("b.txt", "b")}).left(40); }, QStringLiteral("Not a zip archive")},
        {"not a zip", [] { return QByteArray("just some text, no archive at all"); }, QStringLiteral("Not a zip archive")},
        {"short of disk space", [] { return handZip({file("notes.json", QByteArray(3 << 20, 'n'))}); },
         QStringLiteral("not enough free space to unpack that backup (needs 3 MB)"), false, {}, 0,
         UnpackLimits{.freeBytes = qint64(256 + 2) << 20}},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the listing below, so that incoming.zip is in both listings and does
        // not count as a stray file.
        const QString archive = writeArchive(c.archive());
        const QStringList before = homeTree();
        const UnpackOutcome outcome = restoreArchiveToStaging(archive, staging, c.limits);
        if (c.errorPart.isEmpty()) {
            // ASSERT leaves the whole test, so an unexpected error here also keeps the later rows
            // from running.
            ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
            EXPECT_EQ(outcome.holdsLibrary, c.holdsLibrary);
            EXPECT_EQ(stagedFiles(), c.staged);
            EXPECT_EQ(outcome.skipped.size(), c.skipped) << outcome.skipped.join(QStringLiteral(", ")).toStdString();
        } else {
            EXPECT_FALSE(outcome.ok());
            EXPECT_TRUE(outcome.error.contains(c.errorPart)) << outcome.error.toStdString();
            EXPECT_FALSE(QFileInfo::exists(staging)) << "a failed unpack leaves no staging folder";
        }
        EXPECT_EQ(homeTree(), before) << "nothing written outside the staging folder";
        EXPECT_FALSE(QFileInfo::exists(outsideTarget()));
        // Gives the next row an empty place. After a failed unpack there is nothing to remove,
        // which remove_all accepts.
        std::filesystem::remove_all(staging.toStdString());
    }
}

// Plants a link twice, first as the staging folder and then inside it, and unpacks the same
// archive each time. Both links lead to a file holding "mine", which must survive both runs.
TEST_F(RestoreArchiveTest, LinksPlantedAtTheStagingPlaceAreRemovedNotFollowed)
{
    const QString outside = home.path() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    QFile keep(outside + QStringLiteral("/notes.json"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("mine");
    // Closing flushes "mine" to disk before an unpack could touch the file.
    keep.close();
    const QString archive = writeArchive(handZip({file("notes.json", kNotes)}));

    // The staging folder itself a link to another folder.
    ASSERT_TRUE(QFile::link(outside, staging));
    UnpackOutcome outcome = restoreArchiveToStaging(archive, staging);
    ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
    // Staging must now be a real folder; if it were still the link, the unpacked files would have
    // landed in outside.
    EXPECT_FALSE(QFileInfo(staging).isSymLink());

    // A stale staging folder holding a link where a store goes.
    std::filesystem::remove_all(staging.toStdString());
    // The first run left a real staging folder with its own notes.json, so it is cleared and made
    // anew before the second link can take that name.
    QDir().mkpath(staging);
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/notes.json"), staging + QStringLiteral("/notes.json")));
    outcome = restoreArchiveToStaging(archive, staging);
    ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
    EXPECT_FALSE(QFileInfo(staging + QStringLiteral("/notes.json")).isSymLink());

    // Writing through either link would leave "[]" here, and clearing the linked folder would have
    // removed the file.
    QFile check(outside + QStringLiteral("/notes.json"));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("mine"));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/notes.json")));
}

} // namespace
