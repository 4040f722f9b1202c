/*
 * Names, copies, writes and deletes recordings in one folder that is created on demand. The
 * methods check a name handed in, await folder(), and then pass a lambda holding its own copies of
 * the paths to a worker, so no member is touched off the calling thread. The remembered folder and
 * the name counter are the state that changes between calls.
 */
#include "data/audio_storage.h"

#include "core/async.h"
#include "core/atomic_file.h"
#include "core/clock.h"
#include "data/bare_name.h"
#include "data/media_files.h"

#include <utility>

AudioStorage::AudioStorage(QString dataDir, Clock& clock) : m_dataDir(std::move(dataDir)), m_clock(&clock) {}

AudioStorage::AudioStorage(QString dataDir) : m_dataDir(std::move(dataDir)), m_clock(nullptr) {}

QCoro::Task<QString> AudioStorage::folder()
{
    // QCoro moves from a non-const lvalue that is co_returned: hand it a copy.
    if (m_folder)
        co_return QString(*m_folder);
    auto make = [path = m_dataDir + QStringLiteral("/recordings")] {
        mediafiles::makeFolder(path);
        return path;
    };
    const QString path = co_await runOnWorker(std::move(make));
    // Set only after the worker succeeded, so a failed creation is tried again by the next call.
    m_folder = path;
    co_return path;
}

// The counter keeps names apart within one millisecond: two imports at 1000 give "imp_1000_0.mp3"
// and "imp_1000_1.mp3". ext is inserted last, so a "%1" inside it stays plain text.
QString AudioStorage::newName(const QString& prefix, const QString& ext)
{
    const Clock& clock = m_clock ? *m_clock : Clock::instance();
    const qint64 ms = clock.now().millisecondsSinceEpoch();
    const qint64 n = m_sequence++;
    return QStringLiteral("%1%2_%3%4").arg(prefix).arg(ms).arg(n).arg(ext);
}

QCoro::Task<QString> AudioStorage::resolve(QString fileName)
{
    requireBareName(fileName);
    const QString dir = co_await folder();
    co_return dir + QLatin1Char('/') + fileName;
}

QCoro::Task<QString> AudioStorage::importFile(QString sourcePath)
{
    const QString dir = co_await folder();
    const QString name = newName(QStringLiteral("imp_"), fileExtension(sourcePath));
    // The extension comes from outside and can still make the name too long; this fails before
    // anything is copied.
    requireBareName(name);
    auto copy = [sourcePath, target = dir + QLatin1Char('/') + name] { mediafiles::copyFile(sourcePath, target); };
    co_await runOnWorker(std::move(copy));
    co_return name;
}

QCoro::Task<QString> AudioStorage::duplicate(QString fileName)
{
    requireBareName(fileName);
    const QString dir = co_await folder();
    const QString name = newName(QStringLiteral("dup_"), fileExtension(fileName));
    requireBareName(name);
    auto copy = [source = dir + QLatin1Char('/') + fileName, target = dir + QLatin1Char('/') + name] {
        if (mediafiles::exists(source))
            mediafiles::copyFile(source, target);
    };
    co_await runOnWorker(std::move(copy));
    co_return name;
}

QCoro::Task<QString> AudioStorage::writeNew(QByteArray bytes)
{
    const QString dir = co_await folder();
    const QString name = newName(QStringLiteral("trim_"), QStringLiteral(".wav"));
    auto write = [target = dir + QLatin1Char('/') + name, bytes = std::move(bytes)] {
        // Written atomically, unlike the plain copies above, since the bytes exist only in memory.
        writeFileAtomicSync(target, bytes);
    };
    co_await runOnWorker(std::move(write));
    co_return name;
}

QCoro::Task<> AudioStorage::deleteFile(QString fileName)
{
    requireBareName(fileName);
    const QString dir = co_await folder();
    auto remove = [path = dir + QLatin1Char('/') + fileName] { mediafiles::removeFile(path); };
    co_await runOnWorker(std::move(remove));
}

// Only a dot after the last separator counts: "a.b/take" has its dot at 1 and its slash at 3, so
// the result is empty. "a.tar.gz" gives ".gz".
QString fileExtension(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot that starts the last component ("/x/.profile") makes no extension.
    if (dot <= slash + 1)
        return {};
    return path.mid(dot);
}
