#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <stdexcept>

// A file that could not be written; the message names the path and the system's reason.
class FileWriteError : public std::runtime_error
{
public:
    FileWriteError(const QString& path, const QString& reason);
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// Writes <path>.tmp, syncs it, renames it over path and syncs the folder, so the target holds
// either the old or the new bytes after a crash or power cut. When the rename fails, the
// target is written directly (synced) and the .tmp removed. Blocking: call it on a worker.
void writeFileAtomicSync(const QString& path, const QByteArray& bytes);

// The same on a background worker, awaited on the caller's thread.
QCoro::Task<> writeFileAtomic(QString path, QByteArray bytes);

// Test seam: the steps of an atomic write, each of which a test can make fail with an errno.
enum class AtomicWriteStep { WriteTemp, Rename, WriteDirect, RemoveTemp };
using AtomicWriteFault = std::function<int(AtomicWriteStep)>; // 0 lets the step run
void setAtomicWriteFault(AtomicWriteFault fault);
