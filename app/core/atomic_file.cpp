/*
 * The helpers answer 0 or an errno, and writeFileAtomicSync turns a failure into a FileWriteError,
 * except after a failed rename, where it falls back to the target itself. Ahead of the temp write,
 * the rename, the direct write and the temp's removal it asks the installed hook, whose non-zero
 * answer takes the place of running that step. The hook is shared by the whole process behind a
 * mutex.
 */
#include "core/atomic_file.h"

#include "core/async.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex g_faultMutex;
AtomicWriteFault g_fault;

// The hook runs with the lock held, so it must not call setAtomicWriteFault: the mutex is not
// recursive.
int injected(AtomicWriteStep step)
{
    std::lock_guard lock(g_faultMutex);
    return g_fault ? g_fault(step) : 0;
}

QString reason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Writes all bytes and fsyncs; answers 0 or an errno.
int writeAndSync(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    int err = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        // A write may take fewer bytes than asked: if 4 of 10 go out, the next round offers the
        // remaining 6.
        p += n;
        left -= n;
    }
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    // Closes on every path, but keeps the first error.
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

int syncFolder(const QByteArray& dir)
{
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // errno is read before close, which may overwrite it.
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

} // namespace

FileWriteError::FileWriteError(const QString& path, const QString& reason)
    : std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, reason).toStdString()), m_path(path)
{
}

void setAtomicWriteFault(AtomicWriteFault fault)
{
    std::lock_guard lock(g_faultMutex);
    g_fault = std::move(fault);
}

void writeFileAtomicSync(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp";
    // The absolute path gives a bare file name a real folder to sync.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());

    int err = injected(AtomicWriteStep::WriteTemp);
    if (err == 0)
        err = writeAndSync(temp, bytes);
    if (err != 0)
        throw FileWriteError(path + QStringLiteral(".tmp"), reason(err));

    err = injected(AtomicWriteStep::Rename);
    if (err == 0 && ::rename(temp.constData(), target.constData()) != 0)
        err = errno;
    if (err == 0) {
        // The new bytes are already in place here; the error says only that the rename may not
        // survive a power cut.
        if (const int syncErr = syncFolder(folder); syncErr != 0)
            throw FileWriteError(path, reason(syncErr));
        return;
    }

    // The rename failed: keep the user's data by writing the target in place.
    err = injected(AtomicWriteStep::WriteDirect);
    if (err == 0)
        err = writeAndSync(target, bytes);
    if (err != 0)
        throw FileWriteError(path, reason(err));
    if (injected(AtomicWriteStep::RemoveTemp) == 0)
        ::unlink(temp.constData()); // a leftover .tmp is harmless; the next write replaces it
}

QCoro::Task<> writeFileAtomic(QString path, QByteArray bytes)
{
    // Named first: GCC 12 destroys a capturing lambda written inside co_await twice.
    auto write = runOnWorker([path = std::move(path), bytes = std::move(bytes)]() { writeFileAtomicSync(path, bytes); });
    co_await std::move(write);
}
