/*
 * Makes and vets the app's private temporary folder, and sweeps old files out of a folder. Both
 * functions open the folder once without following a link at its end and then work through that
 * descriptor, so the checks, the mode change and the deletions concern the same folder even if its
 * path is renamed meanwhile. The first throws on any failure; the sweep answers 0 when it cannot
 * open the folder.
 */
#include "core/app_folders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Closes its descriptor on every way out, the throws included; -1 means it owns none.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

TempFolderError::TempFolderError(const QString& path, const QString& reason)
    : std::runtime_error(QStringLiteral("Temporary folder %1: %2").arg(path, reason).toStdString()), m_path(path)
{
}

QString appTempFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        throw TempFolderError(QStringLiteral("(none)"), QStringLiteral("the system names no cache folder"));
    const QString parent = cache + QStringLiteral("/melvarra");
    if (!QDir().mkpath(parent))
        throw TempFolderError(parent, QStringLiteral("cannot create the folder"));
    const QString path = parent + QStringLiteral("/tmp");
    const QByteArray native = QFile::encodeName(path);

    // EEXIST also comes back for a file or a link of that name; the open and the checks below sort
    // those out.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw TempFolderError(path, errnoText(errno));
    // Checked and narrowed through one descriptor that refuses links, so nothing can swap the
    // folder between the check and the use of it.
    Fd dir{::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (dir.fd < 0) {
        // Kept because lstat() may overwrite errno before it is reported.
        const int err = errno;
        struct stat st {};
        // Asked before ENOTDIR is looked at, since opening a link with these flags can report that
        // error as well.
        if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            throw TempFolderError(path, QStringLiteral("is a symbolic link"));
        if (err == ENOTDIR)
            throw TempFolderError(path, QStringLiteral("is not a folder"));
        throw TempFolderError(path, errnoText(err));
    }
    struct stat st {};
    if (::fstat(dir.fd, &st) != 0)
        throw TempFolderError(path, errnoText(errno));
    if (!S_ISDIR(st.st_mode))
        throw TempFolderError(path, QStringLiteral("is not a folder"));
    if (st.st_uid != ::geteuid())
        throw TempFolderError(path, QStringLiteral("belongs to another user"));
    // The mask takes in the setuid, setgid and sticky bits: 0755 and 02700 are both set to 0700,
    // while an exact 0700 needs no call.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(dir.fd, 0700) != 0)
        throw TempFolderError(path, errnoText(errno));
    return path;
}

int removeStaleTempFiles(const QString& folder, const LocalDateTime& cutoff)
{
    Fd dirFd{::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (dirFd.fd < 0)
        return 0;
    DIR* dir = ::fdopendir(dirFd.fd);
    if (!dir)
        return 0;
    // closedir() closes the descriptor; a second close by Fd could hit an unrelated file that has
    // been given the same number.
    dirFd.fd = -1; // owned by dir now
    const qint64 cutoffUs = cutoff.microsecondsSinceEpoch();
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st {};
        // Judges the entry itself, not what a link points to, so a link fails the regular-file
        // test and stays.
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        // Whole microseconds, rounded down: 5 s and 1999 ns give 5000001. A file exactly at the
        // cutoff stays.
        const qint64 mtimeUs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000;
        // A file that cannot be removed is not counted, and the sweep goes on with the next.
        if (mtimeUs < cutoffUs && ::unlinkat(::dirfd(dir), name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}
