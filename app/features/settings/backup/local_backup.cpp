/*
 * Exports the library as a zip the user saves, and restores it from such a zip. An export packs
 * into the temporary folder, offers the file and records the time if a place was chosen. A restore
 * unpacks into a staging directory and checks it there, waits for pending writes, swaps the
 * directories and then has the controllers reload. Until the swap, a failure leaves the current
 * library untouched. The page may vanish during any wait, so it is held by a QPointer and messages
 * are dropped once it is no longer shown.
 */
#include "features/settings/backup/local_backup.h"

#include "core/app_folders.h"
#include "core/app_log.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/route.h"
#include "kit/ui/share_actions.h"
#include "kit/ui/snack_bar_host.h"
#include "data/app_dirs.h"
#include "features/settings/auto_backup/zip_folder.h"
#include "features/settings/backup/library_reloader.h"
#include "features/settings/backup/library_swap.h"
#include "features/settings/backup/staged_stores.h"
#include "platform/file_selection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <exception>
#include <filesystem>

namespace {

// Shared by all LocalBackup objects in the process. exportBackup tests and sets it without
// suspending in between, so a second call on the same thread cannot slip through.
bool g_exportRunning = false;

// Clears the process-wide export flag on every way out of the export.
struct ExportFlag {
    ExportFlag() { g_exportRunning = true; }
    ~ExportFlag() { g_exportRunning = false; }
    ExportFlag(const ExportFlag&) = delete;
    ExportFlag& operator=(const ExportFlag&) = delete;
};

// The message is dropped without an error if the page is no longer shown or has no snack bar host.
void tell(const QPointer<QWidget>& page, const QString& text)
{
    if (!isStillShown(page))
        return;
    if (SnackBarHost* host = SnackBarHost::of(page)) {
        host->hideCurrent();
        host->show(text);
    }
}

// Passes the save dialog through and remembers whether the user chose a place, which the
// kit's save step does not tell.
class RecordingSaveDialog final : public FileSelection
{
public:
    explicit RecordingSaveDialog(std::shared_ptr<FileSelection> inner) : m_inner(std::move(inner)) {}
    QCoro::Task<QStringList> openFiles(FileTypeGroup group, bool multiple) override
    {
        return m_inner->openFiles(std::move(group), multiple);
    }
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName) override
    {
        QCoro::Task<std::optional<QString>> asked = m_inner->saveFile(std::move(suggestedName));
        std::optional<QString> chosen = co_await std::move(asked);
        // A cancelled dialog leaves this empty, which is how exportBackup knows not to record an
        // export.
        m_chosen = chosen;
        co_return chosen;
    }
    bool chosen() const { return m_chosen.has_value(); }
    QString chosenPath() const { return m_chosen.value_or(QString()); }

private:
    std::shared_ptr<FileSelection> m_inner;
    std::optional<QString> m_chosen;
};

QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// 5 March 2024, 09:07:03 local time gives "20240305_090703"; the zero padding makes names sort by
// time.
QString stampForName(const LocalDateTime& now)
{
    const LocalDateTime::Fields f = now.toLocal().fields();
    return QStringLiteral("%1%2%3_%4%5%6")
        .arg(f.year, 4, 10, QLatin1Char('0'))
        .arg(twoDigits(f.month), twoDigits(f.day), twoDigits(f.hour), twoDigits(f.minute), twoDigits(f.second));
}

// Used for cleanup after a failure: the error code is ignored so that a failed removal does not
// replace the error being reported.
void removeQuietly(const QString& path)
{
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), ec);
}

QString errorText(std::exception_ptr error) { return describeException(error); }

} // namespace

RestoreRefused::RestoreRefused() : std::runtime_error("that zip isn't a Melvarra backup") {}

LocalBackup::LocalBackup(Preferences& preferences, std::shared_ptr<FileSelection> files, LibraryReloader& reloader,
                         Clock& clock)
    : m_preferences(preferences)
    , m_files(std::move(files))
    , m_reloader(reloader)
    , m_clock(clock)
    , m_ops(std::make_shared<LibraryFileOps>())
{
}

// Null brings back the real file operations, so m_ops is never null when a restore uses it.
void LocalBackup::setFileOpsForTest(std::shared_ptr<LibraryFileOps> ops)
{
    m_ops = ops ? std::move(ops) : std::make_shared<LibraryFileOps>();
}

// Empty if no export was recorded, and also if the stored text does not parse.
std::optional<LocalDateTime> LocalBackup::lastBackupExport() const
{
    const std::optional<QString> text = m_preferences.getString(QLatin1String(kLastExportKey));
    if (!text)
        return std::nullopt;
    return LocalDateTime::parse(*text);
}

QCoro::Task<> LocalBackup::exportBackup(QWidget* context)
{
    QPointer<QWidget> page(context);
    if (g_exportRunning) {
        tell(page, QStringLiteral("Still packing your backup…"));
        co_return;
    }
    // Created only after the check above; otherwise a refused second call would clear the flag of
    // the export still running. It lives in the coroutine frame, so the flag stays set across
    // every wait below.
    ExportFlag flag;
    // Declared outside the try so that the packed file is removed on success and failure alike;
    // empty means that no path had been built yet.
    QString archive;
    std::exception_ptr failure;
    try {
        const QString data = appDataDir();
        const QString name = QStringLiteral("melvarra_backup_") + stampForName(m_clock.now()) + QStringLiteral(".zip");
        archive = appTempFolder() + QLatin1Char('/') + name;
        const LeftOutFiles report = co_await zipFolderToFile(data, archive);
        const QString leftOut = report.summary(QStringLiteral("read"));
        if (report.count > 0)
            AppLog::log(QStringLiteral("backup"), QStringLiteral("backup incomplete: ") + leftOut);
        // Packing can take a while; if the page has gone by then, no dialog opens, no export is
        // recorded, and the zip is deleted below.
        if (isStillShown(page)) {
            auto dialog = std::make_shared<RecordingSaveDialog>(m_files);
            // The wrapper is passed in place of m_files and asked afterwards whether a path was
            // chosen.
            QCoro::Task<> saving = shareOrSaveFile(page, dialog, archive, name);
            co_await std::move(saving);
            if (dialog->chosen()) {
                const QString key = QLatin1String(kLastExportKey);
                // Read from the clock again, so this is the time the saving finished and not the
                // one in the file name. lastBackupExport parses this text back.
                const QString stamp = m_clock.now().toLocal().toIsoString();
                co_await m_preferences.setString(key, stamp);
                // In place of the plain "Saved to": the user should know the copy is not whole.
                if (report.count > 0)
                    tell(page, QStringLiteral("Saved to ") + dialog->chosenPath() + QStringLiteral(". ") + leftOut);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The copy the user kept is elsewhere now; the packed one only fills the temporary folder.
    if (!archive.isEmpty())
        QFile::remove(archive);
    if (failure)
        tell(page, QStringLiteral("Backup failed: ") + errorText(failure));
}

QCoro::Task<> LocalBackup::importBackup(QWidget* context)
{
    QPointer<QWidget> page(context);
    auto* dialog = new AlertDialog(QStringLiteral("restoreDialog"));
    dialog->setTitle(QStringLiteral("Restore from backup?"));
    dialog->setMessage(QStringLiteral("This replaces your current ideas, songs, setlists and performances with the "
                                      "contents of the backup. Consider exporting a backup first."));
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, QVariant(false), QStringLiteral("restoreDialog.cancel"));
    dialog->addAction(QStringLiteral("Restore"), ButtonKind::filled, QVariant(true),
                      QStringLiteral("restoreDialog.restore"));
    QCoro::Task<QVariant> asked = showDialog(context, dialog, true, QStringLiteral("restoreDialog"));
    const QVariant answer = co_await std::move(asked);
    // Anything but an explicit true ends here, before a file is picked or touched.
    if (answer != QVariant(true) || !isStillShown(page))
        co_return;

    std::exception_ptr failure;
    try {
        const FileTypeGroup group{QStringLiteral("Backup"), {QStringLiteral("zip")}};
        QCoro::Task<QStringList> picking = m_files->openFiles(group, false);
        const QStringList picked = co_await std::move(picking);
        // Cancelling the file choice ends the import without a message.
        if (picked.isEmpty())
            co_return;
        const LeftOutFiles leftOut = co_await restoreFrom(picked.first());
        if (leftOut.count == 0)
            tell(page, QStringLiteral("Backup restored. Restart the app if images look stale."));
        else
            tell(page, QStringLiteral("Backup restored. ") + leftOut.summary(QStringLiteral("unpacked")) +
                           QStringLiteral(". Restart the app if images look stale."));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        tell(page, QStringLiteral("Restore failed: ") + errorText(failure));
}

// Throws if the library was not replaced; otherwise returns the files that could not be unpacked,
// which the caller reports as a partial success. The archive path is taken by value because the
// coroutine outlives the caller's expression.
QCoro::Task<LeftOutFiles> LocalBackup::restoreFrom(QString archive)
{
    // cleanPath drops a trailing slash. With "/a/lib" the staging directory is
    // "/a/.melvarra_restore"; with "/a/lib/" absolutePath would give "/a/lib" and put staging
    // inside the library being moved away. As a sibling it can normally be renamed into place,
    // which rename cannot do across file systems.
    const QString data = QDir::cleanPath(appDataDir());
    const QString staging = QFileInfo(data).absolutePath() + QStringLiteral("/.melvarra_restore");
    LeftOutFiles leftOut;
    try {
        // The lambda owns copies of what it needs, as it runs on a worker.
        auto unpacking = [archive, staging, limits = m_limits] {
            return restoreArchiveToStaging(archive, staging, limits);
        };
        const UnpackOutcome outcome = co_await runOnWorker(std::move(unpacking));
        if (!outcome.ok())
            throw std::runtime_error(outcome.error.toStdString());
        // Skipped entries do not stop the restore; they are only collected for the message and the
        // log.
        for (const QString& name : outcome.skipped)
            leftOut.add(name);
        if (!outcome.holdsLibrary)
            throw RestoreRefused();
        co_await checkStagedStores(staging);
        // Comes last before the swap, so that writes already under way finish on the old files and
        // do not land on the restored ones.
        co_await m_reloader.settle();
    } catch (...) {
        removeQuietly(staging);
        throw;
    }

    std::exception_ptr swapFailure;
    // Logging is suspended for the swap only. The catch below stores the error instead of leaving,
    // so resume is reached on failure too.
    AppLog::suspend();
    try {
        // Microseconds divided by 1000 give the milliseconds that swapInLibrary puts in the name
        // of a set-aside copy. Capturing m_ops by value keeps the operations alive until the
        // worker is done.
        auto swap = [data, staging, ops = m_ops, epochMs = m_clock.now().microsecondsSinceEpoch() / 1000] {
            swapInLibrary(data, staging, epochMs, *ops);
        };
        co_await runOnWorker(std::move(swap));
    } catch (...) {
        swapFailure = std::current_exception();
    }
    AppLog::resume();
    if (swapFailure) {
        // A failed swap can leave the unpacked files in staging, so they are removed before the
        // error goes on to the caller.
        removeQuietly(staging);
        std::rethrow_exception(swapFailure);
    }
    AppLog::log(QStringLiteral("backup"), QStringLiteral("library restored from a backup archive"));
    if (leftOut.count > 0)
        AppLog::log(QStringLiteral("backup"),
                    QStringLiteral("restore incomplete: ") + leftOut.summary(QStringLiteral("unpacked")));
    std::exception_ptr reloadFailure;
    try {
        // A failure here is caught and logged, not thrown: the files are already replaced, and
        // importBackup would otherwise report a failed restore.
        co_await m_reloader.reload();
    } catch (...) {
        reloadFailure = std::current_exception();
    }
    // The files are in place; a controller that did not read them again says so in its own state.
    if (reloadFailure)
        AppLog::error(QStringLiteral("backup"),
                      QStringLiteral("reload after the restore failed: ") + describeException(reloadFailure));
    co_return leftOut;
}
