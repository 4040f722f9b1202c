/*
 * Runs the restore from the page's dialog to the finished swap, with a scripted file picker and a
 * temporary home. The fixture puts a small library in the data folder; each test builds an
 * archive, starts importBackup, clicks the dialog and awaits the flow. The results are then read
 * from the snack text, the data folder, the names beside it, the recorded reloads and, in some
 * tests, the log file. FailingOps stands in for the file operations of the swap, so that single
 * renames or the removals can be made to fail.
 */
#include "backup_page_fixture.h"
#include "hand_zip.h"

#include "core/app_log.h"
#include "core/async.h"
#include "features/settings/backup/library_swap.h"
#include "kit/ui/navigator.h"
#include "support/await.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <set>
#include <stdexcept>

namespace {

// Differs from the fixture's ["mine"], so reading notes.json tells whether the old or the restored
// library is in place.
const QByteArray kNotes = QByteArrayLiteral("[]");

// The name stops at the first NUL, so only names without one can be built here.
HandEntry entry(const char* name, const QByteArray& body) { return HandEntry{.name = QByteArray(name), .body = body}; }

// Balanced brackets, twice depth bytes long: deep(3) is "[[[]]]".
QByteArray deep(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

// One song record with an extra field nested 60,000 deep (about 121 KB).
QByteArray deepStore()
{
    // The JSON is well formed, with 120,000 bytes of brackets inside one field. Only its depth
    // gives a reader reason to refuse it.
    return QByteArray(R"([{"id":"s1","title":"One","x":)") + deep(60'000) + QByteArray("}]");
}

// Fails the renames counted in failRenames (1 = the first rename of the swap) and, when asked,
// every removal.
class FailingOps final : public LibraryFileOps
{
public:
    // Holds call numbers, not paths: {2, 3} refuses the second and third rename of this object's
    // life.
    std::set<int> failRenames;
    bool failRemove = false;
    // Counts refused calls too, so a roll-back after a failed second rename is number 3.
    int renames = 0;

    // The text of the exception matters, because the tests look for "rename 2 refused" in the
    // snack and "rename 3 refused" in the log.
    void rename(const QString& from, const QString& to) override
    {
        // Raised before the check, which makes the first call number 1, as failRenames expects.
        ++renames;
        if (failRenames.count(renames))
            throw std::runtime_error("rename " + std::to_string(renames) + " refused");
        LibraryFileOps::rename(from, to);
    }
    // Refuses before anything is deleted, so the folder stays complete.
    void removeAll(const QString& path) override
    {
        if (failRemove)
            throw std::runtime_error("removal refused");
        LibraryFileOps::removeAll(path);
    }
};

// Adds a small existing library and the steps of a restore to the page fixture. Tests that need
// other starting contents rewrite the data folder themselves.
class RestoreFlowTest : public BackupPageTest
{
protected:
    RestoreFlowTest()
    {
        data = home.dataDir();
        // Staging and the .old copy both lie beside the data folder, which is why besideData() can
        // show either one left over.
        staging = home.documents() + QStringLiteral("/.melvarra_restore");
        old = data + QStringLiteral(".old");
        write(data + QStringLiteral("/notes.json"), "[\"mine\"]");
        // Many archives here hold no songs.json, so whether this file is still there tells if the
        // library was replaced.
        write(data + QStringLiteral("/songs.json"), "[]");
    }
    // The logger is reached through static calls, so a folder set by one test would otherwise
    // carry over into the next, after its temporary home has gone.
    ~RestoreFlowTest() override { AppLog::resetForTest(); }

    // Writes the same picked.zip on each call, so a path from an earlier call then leads to the
    // newer archive.
    QString archive(const std::vector<HandEntry>& entries)
    {
        const QString path = home.path() + QStringLiteral("/picked.zip");
        write(path, handZip(entries));
        return path;
    }

    // Answers the dialog with Restore and picks path; completes the flow.
    void restore(const QString& path)
    {
        // The file has to be queued before the click, because the flow goes on to the picker once
        // Restore is pressed.
        files->queueOpen({path});
        // A QCoro task starts running at the call, up to its first suspension, so the dialog is
        // there for the click on the next line.
        QCoro::Task<> flow = backup.importBackup(page);
        click(QStringLiteral("restoreDialog.restore"));
        // Waits for the whole flow, so callers can check files and messages straight after
        // restore().
        await(std::move(flow));
    }

    // Checks the notes by content but songs.json only by presence.
    bool libraryUntouched() const
    {
        return read(data + QStringLiteral("/notes.json")) == "[\"mine\"]" &&
               QFileInfo::exists(data + QStringLiteral("/songs.json"));
    }

    QStringList besideData() const
    {
        // Hidden is needed because the staging folder's name starts with a dot; without it a
        // leftover would go unseen.
        QStringList names = QDir(home.documents()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

    QString data, staging, old;
};

// Goes through the two ways to back out: cancel in the dialog, then Restore with no file queued
// for the picker.
TEST_F(RestoreFlowTest, AsksFirstAndPicksOneZip)
{
    QCoro::Task<> flow = backup.importBackup(page);
    auto* title = window.findChild<QWidget*>(QStringLiteral("restoreDialog.title"));
    // Stops here if no dialog opened, since the next lines use the pointer.
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Restore from backup?"));
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("restoreDialog.message"))->property("text").toString(),
              QStringLiteral("This replaces your current ideas, songs, setlists and performances with the contents of "
                             "the backup. Consider exporting a backup first."));
    click(QStringLiteral("restoreDialog.cancel"));
    await(std::move(flow));
    EXPECT_TRUE(files->openCalls().isEmpty()) << "cancel ends the flow";

    // Restore, then no file picked: nothing happens, no message.
    QCoro::Task<> second = backup.importBackup(page);
    click(QStringLiteral("restoreDialog.restore"));
    await(std::move(second));
    // The count covers both runs, so 1 means that the cancelled one never reached the picker.
    ASSERT_EQ(files->openCalls().size(), 1);
    EXPECT_EQ(files->openCalls()[0].group, (FileTypeGroup{QStringLiteral("Backup"), {QStringLiteral("zip")}}));
    EXPECT_FALSE(files->openCalls()[0].multiple);
    EXPECT_EQ(snackText(), QString());
    EXPECT_TRUE(libraryUntouched());
}

// Mixes two good entries with a climbing name and a link. The good ones must arrive, the other two
// must be named in the message, and nothing may be left beside the data folder.
TEST_F(RestoreFlowTest, RestoresTheTopLevelStoresAndNothingOutside)
{
    HandEntry link = entry("images/link.png", "/etc/passwd");
    // The mode makes this entry a symbolic link, with its body as the target.
    link.unixMode = 0120777;
    // "[ ]" with a space differs from both "[]" and the fixture's notes, so the check below shows
    // that the archive's own bytes were carried over.
    restore(archive({entry("NOTES.JSON", "[ ]"), entry("../x.txt", "x"), link,
                     entry("recordings/a.wav", "RIFF")}));

    EXPECT_EQ(snackText(), QStringLiteral("Backup restored. 2 files could not be unpacked and were left out: ../x.txt, "
                                          "images/link.png. Restart the app if images look stale."));
    // The archive spells it NOTES.JSON; the restored file must have the lower-case store name.
    EXPECT_EQ(read(data + QStringLiteral("/notes.json")), "[ ]");
    EXPECT_EQ(read(data + QStringLiteral("/recordings/a.wav")), "RIFF");
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/songs.json"))) << "the library is replaced whole";
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/images/link.png")));
    QDirIterator it(home.path(), {QStringLiteral("x.txt")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext()) << "no x.txt anywhere";
    EXPECT_EQ(besideData(), QStringList{QStringLiteral("melvarra")}) << "neither staging nor melvarra.old remain";
    // One entry in the list means that the library was reloaded exactly once.
    EXPECT_EQ(reloads, QStringList{QStringLiteral("reload")});
}

// Five media entries fail for three different reasons, yet the restore succeeds. The message names
// the first three in archive order and counts the others.
TEST_F(RestoreFlowTest, MediaThatCannotBeTakenIsLeftOutAndNamed)
{
    // Lies outside the data folder, so the swap does not replace the log that is read at the end.
    const QString logDir = home.path() + QStringLiteral("/logdir");
    AppLog::init(logDir);
    HandEntry packed = entry("images/cover.png", "png");
    packed.method = 6; // Implode: no longer read by anything
    // Not a failure: 0x82 is é in CP437, so this one must arrive as Café.wav and stay out of the
    // count.
    HandEntry legacy = entry("recordings/Caf\x82.wav", "RIFF");
    legacy.utf8Flag = false;
    // The long name has 300 + 4 bytes in one part, more than the 255 a file name can usually have.
    std::vector<HandEntry> entries{entry("notes.json", kNotes), packed, legacy,
                                   HandEntry{.name = "recordings/" + QByteArray(300, 'a') + ".wav", .body = "RIFF"}};
    // A CRC of 1 does not match "RIFF", so all three takes are left out: 1 packed + 1 long + 3
    // takes = 5.
    for (int i = 0; i < 3; ++i)
        entries.push_back(HandEntry{.name = "recordings/take" + QByteArray::number(i) + ".wav", .body = "RIFF", .crc = 1});
    restore(archive(entries));

    // Built once because the snack and the log line must carry the same text.
    const QString leftOut = QStringLiteral("5 files could not be unpacked and were left out: images/cover.png, recordings/")
                            + QString(300, u'a') + QStringLiteral(".wav, recordings/take0.wav and 2 more");
    EXPECT_EQ(snackText(), QStringLiteral("Backup restored. ") + leftOut + QStringLiteral(". Restart the app if images look stale."));
    EXPECT_EQ(read(data + QStringLiteral("/notes.json")), kNotes);
    EXPECT_EQ(read(data + QStringLiteral("/recordings/Café.wav")), "RIFF") << "a legacy name is read as CP437";
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/images/cover.png")));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/recordings/take0.wav")));
    EXPECT_TRUE(QString::fromUtf8(read(logDir + QStringLiteral("/logs/melvarra.log")))
                    .contains(QStringLiteral("[backup] restore incomplete: ") + leftOut));
}

// Each archive must be refused before the swap. The library is written only by the fixture and not
// renewed between cases, so a case that damaged it would show in all the later ones.
TEST_F(RestoreFlowTest, RefusedOrFailedArchivesLeaveTheLibrary)
{
    struct Case {
        const char* name;
        std::function<QByteArray()> bytes;
        // Only the start of the expected text. Some rows end at an opening bracket, because the
        // reason that follows is left unchecked.
        QString message;
    };
    const std::vector<Case> cases{
        {"stores only in a subfolder", [] { return handZip({entry("melvarra/notes.json", kNotes)}); },
         QStringLiteral("Restore failed: that zip isn't a Melvarra backup")},
        {"not a zip", [] { return QByteArray("plain text"); }, QStringLiteral("Restore failed: Not a zip archive")},
        {"damaged notes store", [] { return handZip({entry("notes.json", "[{\"id\": ")}); },
         QStringLiteral("Restore failed: that zip's notes.json can't be read (")},
        {"damaged songs beside good notes", [] { return handZip({entry("notes.json", kNotes), entry("songs.json", "{}")}); },
         QStringLiteral("Restore failed: that zip's songs.json can't be read (")},
        {"lyrics history not an object", [] { return handZip({entry("lyrics_history.json", "[]")}); },
         QStringLiteral("Restore failed: that zip's lyrics_history.json can't be read (not a JSON object)")},
        // A songs.json nested 60,000 deep once crashed the check in a recursive copy.
        {"songs nested too deeply",
         [] { return handZip({entry("notes.json", kNotes), entry("songs.json", deepStore())}); },
         QStringLiteral("Restore failed: that zip's songs.json can't be read (songs.json: nested too deeply")},
        {"lyrics history nested too deeply",
         [] { return handZip({entry("lyrics_history.json", QByteArray("{\"k\":") + deep(300) + QByteArray("}"))}); },
         QStringLiteral("Restore failed: that zip's lyrics_history.json can't be read (nested too deeply")},
        {"a store packed with a method we cannot read",
         [] {
             HandEntry songs = entry("songs.json", "[]");
             songs.method = 6;
             return handZip({entry("notes.json", kNotes), songs});
         },
         QStringLiteral("Restore failed: that zip's songs.json can't be read (Compression method not supported)")},
        {"two notes stores differing only in case",
         [] { return handZip({entry("notes.json", kNotes), entry("NOTES.json", "[\"other\"]")}); },
         QStringLiteral("Restore failed: that zip holds both notes.json and NOTES.json — it looks damaged")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written directly rather than through archive(), since one case is plain text and not a
        // list of entries.
        const QString path = home.path() + QStringLiteral("/picked.zip");
        write(path, c.bytes());
        restore(path);
        EXPECT_TRUE(snackText().startsWith(c.message)) << snackText().toStdString();
        EXPECT_TRUE(libraryUntouched());
        EXPECT_EQ(besideData(), QStringList{QStringLiteral("melvarra")}) << "no .melvarra_restore left";
    }
    // Checked once after the loop, so it covers all the cases together.
    EXPECT_TRUE(reloads.isEmpty());
}

// Restores the same zip twice with an .old folder present: first beside an empty data folder,
// where the old copy must be kept under a new name, then beside a filled one, where it must go.
TEST_F(RestoreFlowTest, EarlierOldLibraryIsKeptWhenTheDataFolderIsEmpty)
{
    const QString zip = archive({entry("notes.json", kNotes)});
    // An empty data folder: the melvarra.old beside it may be the only copy left.
    QDir(data).removeRecursively();
    // The folder has to exist but be empty, which is the state that makes the .old copy worth
    // keeping.
    QDir().mkpath(data);
    write(old + QStringLiteral("/notes.json"), "[\"left by an interrupted restore\"]");
    restore(zip);
    // The suffix is the time in milliseconds: 1,700,000,000,123,456 microseconds would give
    // .1700000000123. The path matches only if clock still shows the millisecond the restore used.
    const QString setAside = old + QLatin1Char('.') + QString::number(clock.now().microsecondsSinceEpoch() / 1000);
    EXPECT_EQ(read(setAside + QStringLiteral("/notes.json")), "[\"left by an interrupted restore\"]");
    EXPECT_EQ(read(data + QStringLiteral("/notes.json")), kNotes);

    // A data folder holding something: a stale melvarra.old simply goes.
    write(old + QStringLiteral("/notes.json"), "[\"stale\"]");
    // The first run has filled the data folder, so this time the .old copy is not the only one.
    restore(zip);
    EXPECT_FALSE(QFileInfo::exists(old));
    // The copy set aside earlier has a different name and must survive the second restore.
    EXPECT_TRUE(QFileInfo::exists(setAside));
}

// Makes chosen steps of the swap fail. Rename 1 moves the library aside, rename 2 brings the new
// one in, and rename 3 takes place only to undo the first after the second has failed.
TEST_F(RestoreFlowTest, FailedSwapPutsTheLibraryBack)
{
    const QString logDir = home.path() + QStringLiteral("/logdir");
    AppLog::init(logDir);
    struct Case {
        const char* name;
        std::set<int> failRenames;
        bool failRemove;
        QString message;
        // Means the old library. It is also false in the last row, where the restore succeeds and
        // the new library takes its place.
        bool libraryInPlace;
        // Empty where no log line is expected; the loop then leaves the log unchecked.
        QString logged;
    };
    const std::vector<Case> cases{
        {"first rename", {1}, false, QStringLiteral("Restore failed: rename 1 refused"), true, {}},
        {"second rename, rolled back", {2}, false, QStringLiteral("Restore failed: rename 2 refused"), true, {}},
        {"roll-back fails too", {2, 3}, false, QStringLiteral("Restore failed: rename 2 refused"), false,
         QStringLiteral("[backup] ERROR: restore could not put the library back: rename 3 refused")},
        {"old copy cannot be deleted", {}, true, QStringLiteral("Backup restored. Restart the app if images look stale."),
         false, QStringLiteral("[backup] restore left melvarra.old behind: removal refused")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier rows may leave the library moved aside or replaced, so both folders are cleared
        // and the starting files written again.
        QDir(data).removeRecursively();
        QDir(old).removeRecursively();
        write(data + QStringLiteral("/notes.json"), "[\"mine\"]");
        write(data + QStringLiteral("/songs.json"), "[]");
        // A new object per row starts the rename count at 0; a reused one would number the renames
        // on from the row before.
        auto ops = std::make_shared<FailingOps>();
        ops->failRenames = c.failRenames;
        ops->failRemove = c.failRemove;
        backup.setFileOpsForTest(ops);
        restore(archive({entry("notes.json", kNotes)}));
        EXPECT_EQ(snackText(), c.message);
        if (c.libraryInPlace) {
            EXPECT_TRUE(libraryUntouched());
            EXPECT_FALSE(QFileInfo::exists(old));
        }
        // Must hold in every row, whether the swap succeeded, was rolled back or could not be.
        EXPECT_FALSE(QFileInfo::exists(staging));
        // The log grows over all the rows, but each expected line can come from one row only, so
        // an earlier row cannot satisfy a later one.
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(QString::fromUtf8(read(logDir + QStringLiteral("/logs/melvarra.log"))).contains(c.logged));
        }
    }
    EXPECT_TRUE(QFileInfo::exists(old + QStringLiteral("/notes.json"))) << "the library that could not be put back stays";
}

// Here the log lies inside the data folder and is swapped with it. Lines logged afterwards must
// reach the restored file, not the one moved away with the old library.
TEST_F(RestoreFlowTest, LogIsWrittenAgainAfterTheRestore)
{
    // Puts the log at logs/melvarra.log under the data folder, the same relative path as the entry
    // in the archive.
    AppLog::init(data);
    AppLog::log(QStringLiteral("test"), QStringLiteral("before the restore"));
    restore(archive({entry("notes.json", kNotes), entry("logs/melvarra.log", "from the backup\n")}));
    AppLog::log(QStringLiteral("test"), QStringLiteral("after the restore"));
    const QString log = QString::fromUtf8(read(data + QStringLiteral("/logs/melvarra.log")));
    // The backup's text must come first and whole, which shows that the logger appends to the
    // restored file and does not start it afresh.
    EXPECT_TRUE(log.startsWith(QStringLiteral("from the backup\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[backup] library restored from a backup archive")));
    EXPECT_TRUE(log.contains(QStringLiteral("[test] after the restore")));
    // That line was written to the old library's log, which went away with the old folder.
    EXPECT_FALSE(log.contains(QStringLiteral("before the restore")));
}

// Closes the page while the restore is still running. The swap and the reload must finish all the
// same; only the success message is not shown.
TEST_F(RestoreFlowTest, PageClosedBeforeTheSwapStillReloadsTheLibrary)
{
    // Registered before the restore starts, so the flow calls it on its way. The first callback
    // does nothing, the second pops the page.
    reloader.add({QStringLiteral("closer"), [] { return completedTask(); }, [this] {
                      navigator->pop();
                      return completedTask();
                  }});
    restore(archive({entry("notes.json", kNotes)}));
    EXPECT_EQ(read(data + QStringLiteral("/notes.json")), kNotes);
    // The page has gone, yet the recorded reload still has to happen once, or the app would go on
    // showing the replaced library.
    EXPECT_EQ(reloads, QStringList{QStringLiteral("reload")});
    EXPECT_NE(snackText(), QStringLiteral("Backup restored. Restart the app if images look stale."));
}

} // namespace
