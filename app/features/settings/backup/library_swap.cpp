/*
 * Exchanges the library directory for an unpacked one by renaming, keeping the previous library as
 * a ".old" sibling until the new one is in place. swapInLibrary first deals with a ".old" left
 * from before, then does the two renames with a way back, and deletes the old copy last. Renames
 * and removals go through LibraryFileOps, whose exceptions steer the rollback.
 */
#include "features/settings/backup/library_swap.h"

#include "core/app_log.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

fs::path native(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

bool present(const QString& path)
{
    // lstat looks at the link itself, so a dangling link still counts as present and occupies the
    // name.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// A directory that cannot be read, or a link to one, counts as holding nothing; swapInLibrary then
// keeps the ".old" copy instead of deleting it.
bool holdsAnything(const QString& dir)
{
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(native(dir), ec)))
        return false;
    fs::directory_iterator it(native(dir), ec);
    return !ec && it != fs::directory_iterator();
}

} // namespace

void LibraryFileOps::rename(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw std::runtime_error(QStringLiteral("cannot rename %1 to %2: %3")
                                     .arg(QFileInfo(from).fileName(), QFileInfo(to).fileName(),
                                          QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
}

void LibraryFileOps::removeAll(const QString& path)
{
    std::error_code ec;
    fs::remove_all(native(path), ec);
    if (ec)
        throw std::runtime_error(
            QStringLiteral("cannot delete %1: %2").arg(QFileInfo(path).fileName(), QString::fromStdString(ec.message()))
                .toStdString());
}

void swapInLibrary(const QString& dataDir, const QString& stagingDir, qint64 epochMs, LibraryFileOps& ops)
{
    const QString old = dataDir + QStringLiteral(".old");
    if (present(old)) {
        if (holdsAnything(dataDir))
            ops.removeAll(old);
        else
            ops.rename(old, old + QLatin1Char('.') + QString::number(epochMs));
    }

    bool moved = false;
    try {
        if (present(dataDir)) {
            ops.rename(dataDir, old);
            moved = true;
        }
        ops.rename(stagingDir, dataDir);
    } catch (const std::exception&) {
        // If the first rename failed, moved is false and the library never left its place, so
        // there is nothing to put back.
        if (moved && !present(dataDir)) {
            try {
                ops.rename(old, dataDir);
            } catch (const std::exception& back) {
                AppLog::error(QStringLiteral("backup"),
                              QStringLiteral("restore could not put the library back: ") + QString::fromUtf8(back.what()));
            }
        }
        throw;
    }

    // The new library is already in place here, so a failed deletion must not make the restore
    // look failed.
    if (moved) {
        try {
            ops.removeAll(old);
        } catch (const std::exception& e) {
            AppLog::log(QStringLiteral("backup"), QStringLiteral("restore left %1 behind: %2")
                                                       .arg(QFileInfo(old).fileName(), QString::fromUtf8(e.what())));
        }
    }
}
