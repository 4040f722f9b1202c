/*
 * Makes periodic zip backups of the app's data folder and keeps a limited number of them.
 * runAutoBackupIfDue lets one run go at a time; runOnce decides whether a backup is due and
 * records the outcome, and createAutoBackup measures, zips and parks the archive. Measuring and
 * parking go through runOnWorker. The preferences carry the state between runs: the last success,
 * the last attempt and a problem text for the user. They are passed by reference and must outlive
 * the run.
 */
#include "features/settings/auto_backup/auto_backup.h"

#include "core/app_log.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "data/app_dirs.h"
#include "features/settings/auto_backup/zip_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace autobackup;

namespace {

constexpr qint64 kMiB = qint64(1) << 20;
constexpr qint64 kDayUs = qint64(86400) * 1000 * 1000;

QString key(const char* name) { return QString::fromLatin1(name); }

QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Every part is zero-padded, so names sort in order of time, which park relies on: 7 March at
// 09:05 ends in 0307_0905. Two backups within the same minute get the same name.
QString minuteStamp(const LocalDateTime& now)
{
    const LocalDateTime::Fields f = now.toLocal().fields();
    return QStringLiteral("%1%2%3_%4%5")
        .arg(f.year, 4, 10, QLatin1Char('0'))
        .arg(twoDigits(f.month), twoDigits(f.day), twoDigits(f.hour), twoDigits(f.minute));
}

// Empty when the preference was never written, which runOnce takes as no earlier backup or
// attempt.
std::optional<LocalDateTime> stamp(const Preferences& prefs, const char* name)
{
    const std::optional<QString> text = prefs.getString(key(name));
    return text ? LocalDateTime::parse(*text) : std::nullopt;
}

// Full 24-hour days from then to now.
qint64 wholeDays(const LocalDateTime& then, const LocalDateTime& now)
{
    // The division drops the remainder: 6 days and 23 hours count as 6, so an interval of 7 is not
    // yet reached.
    return (now.microsecondsSinceEpoch() - then.microsecondsSinceEpoch()) / kDayUs;
}

// Adds up the sizes of regular files below the folder. Links are neither followed nor counted, a
// root that is itself a link or no directory gives 0, and an error while walking ends the count
// with the sum so far.
qint64 sumRegularFiles(const QString& folder)
{
    const fs::path root(QFile::encodeName(folder).toStdString());
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(root, ec)))
        return 0;
    qint64 total = 0;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            total += st.st_size;
    }
    return total;
}

// Moves the finished archive to its place in the backup folder, then deletes surplus archives and
// unfinished files there. It works on the disk directly, so it is meant to be called through
// parkPrivate.
QString park(const QString& file, const QString& name, const QString& backupDir)
{
    const QString target = QDir::cleanPath(backupDir + QLatin1Char('/') + name);
    // An archive already written at its target, as createAutoBackup does in an absolute folder,
    // needs no move; only the tidying below is left.
    if (QDir::cleanPath(QFileInfo(file).absoluteFilePath()) != target) {
        const fs::path from(QFile::encodeName(file).toStdString());
        const fs::path to(QFile::encodeName(target).toStdString());
        std::error_code ec;
        fs::rename(from, to, ec);
        // A rename cannot cross file systems, so a failed one falls back to copying. The source is
        // removed only after the copy succeeded, and a failure of that removal is ignored.
        if (ec) {
            fs::copy_file(from, to, fs::copy_options::overwrite_existing); // throws on failure
            fs::remove(from, ec);
        }
    }

    QStringList kept;
    QStringList leftovers;
    const QFileInfoList entries = QDir(backupDir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            continue;
        const QString lower = entry.fileName().toLower();
        // Names are compared in lower case. Anything ending in ".part" counts as unfinished, but a
        // ".zip.part." in the middle counts only with the backup prefix; other files in the folder
        // are left alone.
        if (lower.endsWith(QLatin1String(".part")) ||
            (lower.startsWith(QLatin1String("melvarra_auto_")) && lower.contains(QLatin1String(".zip.part."))))
            leftovers << entry.absoluteFilePath();
        else if (lower.startsWith(QLatin1String("melvarra_auto_")) && lower.endsWith(QLatin1String(".zip")))
            kept << entry.absoluteFilePath();
    }
    // All paths share one folder, so descending order puts the newest stamp first. With five
    // archives and kKept at 3, indexes 3 and 4, the two oldest, would go.
    std::sort(kept.begin(), kept.end(), std::greater<>());
    for (qsizetype i = kKept; i < kept.size(); ++i)
        QFile::remove(kept[i]);
    for (const QString& path : leftovers)
        QFile::remove(path);
    return target;
}

// Swallows a failure to write, so that reporting a failed backup cannot itself throw out of
// runOnce. Name and value are taken by value because the coroutine's frame must own them across
// the wait.
QCoro::Task<> storeQuietly(Preferences& prefs, QString name, QString value)
{
    try {
        co_await prefs.setString(name, value);
    } catch (...) {
    }
}

// Returns true only when a backup was made. force skips the two waiting times but not the user's
// switch, which counts as on when it was never set.
QCoro::Task<bool> runOnce(Preferences& prefs, bool force)
{
    if (!prefs.getBool(key(kEnabled)).value_or(true))
        co_return false;
    std::exception_ptr failure;
    try {
        const LocalDateTime now = Clock::instance().now();
        if (!force) {
            const qint64 interval = prefs.getInt(key(kIntervalDays)).value_or(7);
            if (const std::optional<LocalDateTime> last = stamp(prefs, kLastAt); last && wholeDays(*last, now) < interval)
                co_return false;
            // A failed attempt also holds off the next one for a full day, even if the interval
            // has long passed.
            if (const std::optional<LocalDateTime> tried = stamp(prefs, kLastAttemptAt); tried && wholeDays(*tried, now) < 1)
                co_return false;
        }
        const QString attemptKey = key(kLastAttemptAt);
        const QString attemptAt = now.toLocal().toIsoString();
        // Written before the work starts, so a run that fails or is cut short still counts as an
        // attempt and is not repeated at each call.
        co_await prefs.setString(attemptKey, attemptAt);
        co_await createAutoBackup(prefs);
        const QString lastKey = key(kLastAt);
        // The time is read again, because making the archive may have taken a while since the
        // attempt was stamped.
        const QString lastAt = Clock::instance().now().toLocal().toIsoString();
        co_await prefs.setString(lastKey, lastAt);
        co_return true;
    } catch (const AutoBackupSkipped&) {
        // createAutoBackup has already stored its explanation; going on to the general failure
        // path would overwrite it.
        co_return false;
    } catch (...) {
        // A coroutine may not co_await inside a catch block, so the exception is carried out and
        // reported below.
        failure = std::current_exception();
    }
    const QString text = describeException(failure);
    AppLog::error(QStringLiteral("backup"), QStringLiteral("auto-backup failed: ") + text);
    const QString problemKey = key(kProblem);
    const QString problem = autoBackupFailureText(text);
    co_await storeQuietly(prefs, problemKey, problem);
    co_return false;
}

// The run in progress, shared by every caller that comes while it goes.
struct RunGuard {
    bool active = false;
    QFuture<bool> result;
};

RunGuard& guard()
{
    // One guard for the whole process. Its fields have no lock, so calls must come from the same
    // thread.
    static RunGuard g;
    return g;
}

} // namespace

AutoBackupSkipped::AutoBackupSkipped(const QString& text) : std::runtime_error(text.toStdString()) {}

QCoro::Task<bool> runAutoBackupIfDue(Preferences& prefs, bool force)
{
    RunGuard& g = guard();
    // A caller that arrives during a run gets that run's result; its own force plays no part. The
    // future is copied, since a later run replaces the one in the guard.
    if (g.active) {
        const QFuture<bool> running = g.result;
        co_return co_await running;
    }
    QPromise<bool> promise;
    promise.start();
    g.result = promise.future();
    g.active = true;
    bool made = false;
    try {
        made = co_await runOnce(prefs, force);
    } catch (...) {
        // Nothing may escape here: active would stay set and later callers would wait on a promise
        // that brings no result.
        made = false;
    }
    // Cleared before the promise finishes, so a caller woken by the result finds the guard free
    // for a new run.
    g.active = false;
    promise.addResult(made);
    promise.finish();
    co_return made;
}

// Returns the path of the parked archive, or throws: AutoBackupSkipped for a library over the size
// cap, other exceptions when a step fails.
QCoro::Task<QString> createAutoBackup(Preferences& prefs)
{
    const QString data = appDataDir();
    const qint64 bytes = co_await libraryBytes(data);
    if (bytes > kSizeCap) {
        // The size is rounded up and the limit down, so the text never shows them as equal: 10 MB
        // and one byte reads as 11 MB.
        const QString text = QStringLiteral("Your library is %1 MB — too big to back up automatically (the limit is %2 "
                                            "MB). Take one yourself with Back up to a file, just above, and keep it "
                                            "somewhere safe.")
                                 .arg((bytes + kMiB - 1) / kMiB)
                                 .arg(kSizeCap / kMiB);
        const QString problemKey = key(kProblem);
        co_await prefs.setString(problemKey, text);
        AppLog::log(QStringLiteral("backup"), QStringLiteral("auto-backup skipped: ") + text);
        throw AutoBackupSkipped(text);
    }
    const QString dir = appBackupDir();
    const QString name = QStringLiteral("melvarra_auto_") + minuteStamp(Clock::instance().now()) + QStringLiteral(".zip");
    const QString path = dir + QLatin1Char('/') + name;
    const LeftOutFiles report = co_await zipFolderToFile(data, path);
    const QString target = co_await parkPrivate(path, name, dir);
    const QString whereKey = key(kWhere);
    const QString where = QStringLiteral("Documents/melvarra_backups");
    co_await prefs.setString(whereKey, where);
    const QString problemKey = key(kProblem);
    // A complete backup clears the problem left by an earlier run.
    if (report.count == 0) {
        co_await prefs.remove(problemKey);
    } else {
        // A backup without some files is made all the same, but the Backup page says which.
        const QString leftOut = report.summary(QStringLiteral("read"));
        AppLog::log(QStringLiteral("backup"), QStringLiteral("auto-backup incomplete: ") + leftOut);
        const QString problem = QStringLiteral("The last automatic backup was made, but ") + leftOut + QLatin1Char('.');
        co_await prefs.setString(problemKey, problem);
    }
    co_return QString(target);
}

std::optional<LocalDateTime> lastAutoBackup(const Preferences& prefs) { return stamp(prefs, kLastAt); }

QString autoBackupFailureText(const QString& errorText)
{
    static const QString sentence = QStringLiteral(
        "The last automatic backup failed, so nothing has been saved since. It tries again a day later — if it keeps "
        "failing, take one yourself with Back up to a file, just above.");
    QString line = errorText.section(QLatin1Char('\n'), 0, 0).trimmed();
    // Cut to 120 characters in all: a line of 121 keeps its first 119 and gets the ellipsis.
    if (line.size() > 120)
        line = line.left(119) + QStringLiteral("…");
    if (line.isEmpty())
        return sentence;
    return sentence + QStringLiteral(" (") + line + QLatin1Char(')');
}

QCoro::Task<QString> parkPrivate(QString file, QString name, QString backupDir)
{
    // The lambda holds its own copies of the strings, so the worker does not depend on the
    // caller's variables.
    auto work = [file, name, backupDir] { return park(file, name, backupDir); };
    co_return co_await runOnWorker(std::move(work));
}

QCoro::Task<qint64> libraryBytes(QString folder)
{
    // Walking a large folder takes time, so the count is handed to a worker and the caller only
    // waits for the sum.
    auto work = [folder] { return sumRegularFiles(folder); };
    co_return co_await runOnWorker(std::move(work));
}
