/*
 * Runs the manual export from start to finish against a fake save dialog. A test queues the
 * dialog's answer first, then awaits exportBackup, and checks the snack bar, the backup.lastExport
 * stamp, the saved archive and the temporary folder. The archive is packed before the dialog is
 * asked, so a packing failure shows up with no save call. The zip seams and the log are global,
 * and the fixture resets them after each test.
 */
#include "backup_page_fixture.h"
#include "raw_named_file.h"

#include "core/app_folders.h"
#include "core/app_log.h"
#include "features/settings/auto_backup/zip_folder.h"
#include "kit/ui/snack_bar_host.h"
#include "support/await.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

namespace {

class ExportFlowTest : public BackupPageTest
{
protected:
    ExportFlowTest()
    {
        write(home.dataDir() + QStringLiteral("/notes.json"), "[]");
        // With notes.json this makes two library files, the count that the archive listing is
        // checked against.
        write(home.dataDir() + QStringLiteral("/recordings/Take.WAV"), QByteArray(100, 'w'));
        target = home.path() + QStringLiteral("/chosen/backup.zip");
        // The folder is made in advance, as it would exist if a user had picked it in a real
        // dialog.
        QDir().mkpath(QFileInfo(target).absolutePath());
    }
    ~ExportFlowTest() override
    {
        setZipWriterSeamsForTest({});
        AppLog::resetForTest();
    }

    // Includes hidden files, so a partial archive with a dotted name would be noticed.
    QStringList tempFiles() const { return QDir(appTempFolder()).entryList(QDir::Files | QDir::Hidden); }

    QString target;
};

TEST_F(ExportFlowTest, SavedCopyIsAWholeArchiveAndStampsTheExport)
{
    files->queueSave(target);
    await(backup.exportBackup(page));

    // The suggested name comes from the manual clock: 2026-03-05 09:07:00 gives 20260305_090700.
    EXPECT_EQ(files->saveCalls(), QStringList{QStringLiteral("melvarra_backup_20260305_090700.zip")});
    QProcess unzip;
    // An independent program checks the archive: unzip -t unpacks the entries and compares their
    // checksums without writing files.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), target});
    unzip.waitForFinished(60000);
    EXPECT_TRUE(unzip.readAllStandardOutput().contains("No errors detected"));
    EXPECT_EQ(snackText(), QStringLiteral("Saved to ") + target);
    // The manual clock stands still, so the time read here equals the one the export stamped.
    EXPECT_EQ(prefs.getString(QStringLiteral("backup.lastExport")), clock.now().toLocal().toIsoString());
    EXPECT_EQ(backup.lastBackupExport(), clock.now().toLocal());
    EXPECT_EQ(tempFiles(), QStringList()) << "the packed archive does not stay in the temporary folder";
}

TEST_F(ExportFlowTest, FileWithANameThatIsNotUtf8IsLeftOutAndNamed)
{
    const QString logDir = home.path() + QStringLiteral("/logdir");
    AppLog::init(logDir);
    writeRawNamed(home.dataDir() + QStringLiteral("/recordings"), "d\xe9mo.wav", "RIFF");
    files->queueSave(target);
    await(backup.exportBackup(page));

    const QString leftOut =
        QStringLiteral("1 file could not be read and was left out: recordings/") + QFile::decodeName("d\xe9mo.wav");
    EXPECT_EQ(snackText(), QStringLiteral("Saved to ") + target + QStringLiteral(". ") + leftOut);
    // An export that left a file out still counts as a success and moves the stamp.
    EXPECT_EQ(prefs.getString(QStringLiteral("backup.lastExport")), clock.now().toLocal().toIsoString());
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-l"), target});
    unzip.waitForFinished(60000);
    const QString listing = QString::fromUtf8(unzip.readAllStandardOutput());
    EXPECT_TRUE(listing.contains(QStringLiteral("recordings/Take.WAV"))) << listing.toStdString();
    // The summary line of the listing: notes.json and Take.WAV are in, the badly named file is
    // not.
    EXPECT_TRUE(listing.contains(QStringLiteral("2 files"))) << listing.toStdString();
    EXPECT_TRUE(QString::fromUtf8(read(logDir + QStringLiteral("/logs/melvarra.log")))
                    .contains(QStringLiteral("[backup] backup incomplete: ") + leftOut));
}

TEST_F(ExportFlowTest, CancelledSaveLeavesTheStamp)
{
    const QString earlier = QStringLiteral("2026-01-02T03:04:05.000");
    await(prefs.setString(QStringLiteral("backup.lastExport"), earlier));
    // An empty answer stands for a dialog that the user closed without choosing.
    files->queueSave(std::nullopt);
    await(backup.exportBackup(page));
    EXPECT_EQ(prefs.getString(QStringLiteral("backup.lastExport")), earlier);
    // Cancelling is no error, so no message appears, and the packed archive is removed all the
    // same.
    EXPECT_EQ(snackText(), QString());
    EXPECT_EQ(tempFiles(), QStringList());
}

TEST_F(ExportFlowTest, SecondExportWhileOneRunsOnlySaysSo)
{
    // Keeps the dialog open until release(), which leaves the first export suspended halfway.
    files->hold();
    files->queueSave(target);
    QCoro::Task<> first = backup.exportBackup(page);
    waitForHeldDialog();
    // Returns at once with a message instead of queuing behind the first; the save count below
    // stays at one.
    await(backup.exportBackup(page));
    EXPECT_EQ(snackText(), QStringLiteral("Still packing your backup…"));
    EXPECT_EQ(files->saveCalls().size(), 1);
    files->release();
    await(std::move(first));
    EXPECT_EQ(snackText(), QStringLiteral("Saved to ") + target);

    // The flag is down again.
    files->queueSave(std::nullopt);
    await(backup.exportBackup(page));
    EXPECT_EQ(files->saveCalls().size(), 2);
}

TEST_F(ExportFlowTest, FailureWhilePackingShowsItAndStampsNothing)
{
    // Fails after the content was added but before the archive is closed, when a partial file may
    // already exist.
    setZipWriterSeamsForTest({.openTest = {}, .beforeClose = [] { throw std::runtime_error("No space left on device"); }});
    files->queueSave(target);
    await(backup.exportBackup(page));
    EXPECT_EQ(snackText(), QStringLiteral("Backup failed: No space left on device"));
    // The queued answer was not used, since the flow ended before it reached the dialog.
    EXPECT_TRUE(files->saveCalls().isEmpty());
    EXPECT_FALSE(prefs.getString(QStringLiteral("backup.lastExport")).has_value());
    EXPECT_EQ(tempFiles(), QStringList()) << "no archive, no .part";

    // A failing save dialog is reported the same way.
    setZipWriterSeamsForTest({});
    // Now packing succeeds and the dialog itself throws, so the error comes from the later step.
    files->failWith(std::make_exception_ptr(std::runtime_error("portal gone")));
    await(backup.exportBackup(page));
    EXPECT_EQ(snackText(), QStringLiteral("Backup failed: portal gone"));
    EXPECT_FALSE(prefs.getString(QStringLiteral("backup.lastExport")).has_value());
}

TEST_F(ExportFlowTest, LastExportReadsOnlyATime)
{
    EXPECT_EQ(backup.lastBackupExport(), std::nullopt);
    // Text that is not a time reads as no export at all, instead of throwing.
    await(prefs.setString(QStringLiteral("backup.lastExport"), QStringLiteral("yesterday")));
    EXPECT_EQ(backup.lastBackupExport(), std::nullopt);
    await(prefs.setString(QStringLiteral("backup.lastExport"), QStringLiteral("2026-03-01T10:00:00")));
    EXPECT_EQ(backup.lastBackupExport(), LocalDateTime::parse("2026-03-01T10:00:00"));
}

} // namespace
