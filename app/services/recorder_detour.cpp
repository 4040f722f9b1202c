/*
 * Manages a private folder where recordings wait under plain ASCII names. A caller gets the folder
 * from folder(), a free name from newFilePath, and hands the finished file to move; sweep clears
 * old leftovers. No state is kept between calls, so the folder is passed in each time.
 */
#include "services/recorder_detour.h"

#include "core/app_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>


namespace fs = std::filesystem;

namespace {

// Uses Qt's own file name encoding, so that both libraries address the same file when the path is
// not ASCII.
fs::path nativePath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

} // namespace

bool RecorderDetour::isAscii(const QString& path)
{
    for (const QChar c : path)
        if (c.unicode() >= 128)
            return false;
    return true;
}

std::optional<QString> RecorderDetour::folder()
{
    QString base;
    try {
        base = appTempFolder();
    } catch (...) {
        return std::nullopt;
    }
    const QString dir = base + QStringLiteral("/rec_tmp");
    if (!isAscii(dir))
        return std::nullopt;
    const QByteArray native = QFile::encodeName(dir);
    // An existing entry passes here; the lstat check below decides whether it is acceptable.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    struct stat st {};
    // lstat does not follow links, so a link fails the folder test even when it points to a
    // folder.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return std::nullopt;
    return dir;
}

QString RecorderDetour::newFilePath(const QString& folder, const LocalDateTime& now)
{
    qint64 ms = now.millisecondsSinceEpoch();
    QString path;
    do {
        // If rec_1000.wav exists, rec_1001.wav is tried next. The file itself is not created here.
        path = QStringLiteral("%1/rec_%2.wav").arg(folder).arg(ms++);
    } while (QFileInfo::exists(path));
    return path;
}

void RecorderDetour::move(const QString& from, const QString& to)
{
    std::error_code renameError;
    // A rename cannot cross file systems, hence the copy below. Either way an existing target file
    // is replaced.
    fs::rename(nativePath(from), nativePath(to), renameError);
    if (!renameError)
        return;
    std::error_code copyError;
    fs::copy_file(nativePath(from), nativePath(to), fs::copy_options::overwrite_existing, copyError);
    if (copyError)
        throw std::runtime_error(QStringLiteral("copying %1 to %2 failed: %3")
                                     .arg(from, to, QString::fromLocal8Bit(copyError.message().c_str()))
                                     .toStdString());
    std::error_code removeError;
    fs::remove(nativePath(from), removeError);
}

int RecorderDetour::sweep(const QString& folder, const LocalDateTime& start, const QStringList& kept)
{
    int removed = 0;
    try {
        const qint64 cutoffMs = start.millisecondsSinceEpoch() - kSweepAgeSeconds * 1000;
        // Both sides are cleaned before comparing, so "a//b" and "a/b" count as the same path.
        QStringList keptPaths;
        for (const QString& path : kept)
            keptPaths.append(QDir::cleanPath(path));
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (!entry.fileName().startsWith(QStringLiteral("rec_")) || keptPaths.contains(QDir::cleanPath(entry.absoluteFilePath())))
                continue;
            if (entry.lastModified().toMSecsSinceEpoch() < cutoffMs && QFile::remove(entry.absoluteFilePath()))
                ++removed;
        }
    } catch (...) {
    }
    return removed;
}
