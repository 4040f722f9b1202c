/*
 * Names, keys and clears away the temporary audio files that the mixer renders. Stamps and stem
 * numbers come from process-wide atomics, so they can be drawn from several threads without a
 * lock. The stem key decides when a rendered stem can be used again. Files left behind are removed
 * by a background sweep that starts at most once per process, guarded by a mutex and a flag.
 */
#include "features/practice/mixer/mixer_files.h"

#include "core/clock.h"
#include "core/json_read.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<qint64> g_lastStamp{0};
std::atomic<qint64> g_stemNumber{0};

// Guards the two variables below.
std::mutex g_sweepMutex;
bool g_sweepStarted = false;
QFuture<int> g_lastSweep;

constexpr qint64 kStaleAfterUs = 86'400LL * 1'000'000;

} // namespace

qint64 nextFileStamp(const Clock& clock)
{
    const qint64 now = clock.now().microsecondsSinceEpoch();
    qint64 last = g_lastStamp.load();
    qint64 next = 0;
    // A failed exchange reloads last, so next is worked out again from the newest stamp. With a
    // last stamp of 1,000 and a clock at 1,000 the answer is 1,001.
    do {
        next = std::max(now, last + 1);
    } while (!g_lastStamp.compare_exchange_weak(last, next));
    return next;
}

qint64 nextStemNumber() { return ++g_stemNumber; }

// prepareStems also finds a layer's older stems by the leading id, so the id must stay first. A
// new setting that alters the rendered audio must be added here, or a cached stem would be played
// without it.
QString stemKey(const MixEntry& entry)
{
    const QStringList parts{entry.id,
                            entry.path,
                            QString::number(entry.offsetMs),
                            QString::number(entry.trimStartMs),
                            QString::number(entry.trimEndMs),
                            QString::number(entry.fadeInMs),
                            QString::number(entry.fadeOutMs),
                            QString::fromStdString(jsonwrite::dump(entry.effects.toJson()))};
    return parts.join(QLatin1Char('|'));
}

void removeFileLater(Clock& clock, const QString& path, qint64 ms)
{
    // The callback owns a copy of the path, as the caller's string may be gone when the timer
    // fires.
    clock.startTimer(ms, [path] { QFile::remove(path); });
}

int sweepStaleMixerFiles(const QString& folder, qint64 nowUs)
{
    namespace fs = std::filesystem;
    int removed = 0;
    std::error_code ec;
    const fs::path dir(QFile::encodeName(folder).toStdString());
    fs::directory_iterator it(dir, fs::directory_options::none, ec);
    if (ec)
        return 0;
    const std::string prefixes[] = {kStemFilePrefix, kMixFilePrefix, kClickFilePrefix};
    // The error_code form of increment reports a failure without throwing.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return removed;
        const std::string name = it->path().filename().string();
        const bool ours = std::any_of(std::begin(prefixes), std::end(prefixes),
                                      [&](const std::string& p) { return name.starts_with(p); });
        if (!ours)
            continue;
        // lstat: a link is judged as itself and never followed.
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const qint64 modifiedUs = qint64(st.st_mtim.tv_sec) * 1'000'000 + st.st_mtim.tv_nsec / 1000;
        // A file exactly 86,400 s old stays, and so does one dated after nowUs, whose age is
        // negative.
        if (nowUs - modifiedUs <= kStaleAfterUs)
            continue;
        if (::unlink(it->path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

void sweepStaleMixerFilesOnce(const QString& folder, qint64 nowUs)
{
    std::lock_guard lock(g_sweepMutex);
    if (g_sweepStarted)
        return;
    // Set before the sweep runs and left set even if it fails, so there is no second attempt.
    g_sweepStarted = true;
    g_lastSweep = QtConcurrent::run([folder, nowUs] {
        try {
            return sweepStaleMixerFiles(folder, nowUs);
        } catch (...) {
            // A failure becomes a count of 0, so the future never carries an exception.
            return 0;
        }
    });
}

QFuture<int> lastMixerSweepForTest()
{
    std::lock_guard lock(g_sweepMutex);
    return g_lastSweep;
}

void resetMixerSweepOnceForTest()
{
    std::lock_guard lock(g_sweepMutex);
    g_sweepStarted = false;
}
