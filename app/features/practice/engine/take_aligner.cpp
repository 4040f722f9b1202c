/*
 * Measures how far a take lags behind its reference and cleans the take, both through a native
 * library that runs on a worker thread while a coroutine awaits the answer. A missing library, a
 * missing export or a non-zero code comes back as a default-made result. Cleaning works on the
 * take's own file, so the take is first copied beside it, and that copy is written back when the
 * answer is not ok. Whether the library is usable is probed once and remembered for the process.
 */
#include "features/practice/engine/take_aligner.h"

#include "platform/native_library.h"
#include "pitchwell.h"

#include <QDebug>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::int32_t kAbiVersion = 1;

// 0 unknown, 1 available, 2 not.
std::atomic<int> g_available{0};

// Filled by position, so the field order matters: the ints would change places without a compile
// error. The worker gets its own copy and needs nothing from the waiting coroutine.
struct AnalyzeJob {
    QString referencePath;
    QString takePath;
    int refSkipMs = 0;
    int minLagMs = 0;
    int maxLagMs = 0;
};

struct CleanJob {
    QString referencePath;
    QString takePath;
    int refSkipMs = 0;
    qint64 lagFrames = 0;
};

void* openLib() { return native_library::open(nullptr); }

// Gives null for a missing export and does not throw, so each caller tests the pointer before
// calling it.
template<typename Fn>
Fn symbolOf(void* library, const char* name)
{
    return reinterpret_cast<Fn>(dlsym(library, name));
}

bool probe()
{
    void* library = openLib();
    if (!library)
        return false;
    auto version = symbolOf<std::int32_t (*)()>(library, "ta_abi_version");
    return version && version() == kAbiVersion;
}

TakeAnalysis analyzeOnWorker(const AnalyzeJob& job)
{
    void* library = openLib();
    if (!library)
        return {};
    auto analyze =
        symbolOf<std::int32_t (*)(const char*, const char*, std::int32_t, std::int32_t, std::int32_t, TaResult*)>(
            library, "ta_analyze");
    if (!analyze)
        return {};
    // Kept in named arrays because the library reads through their pointers during the call.
    const QByteArray reference = QFile::encodeName(job.referencePath);
    const QByteArray take = QFile::encodeName(job.takePath);
    TaResult result{};
    if (analyze(reference.constData(), take.constData(), job.refSkipMs, job.minLagMs, job.maxLagMs, &result) != 0)
        return {};
    // A rate below 1 would break the division, so 44,100 stands in and is also what the answer
    // reports. At that rate a lag of 441 frames is 10 ms.
    const int rate = result.sampleRate < 1 ? 44100 : result.sampleRate;
    TakeAnalysis answer;
    answer.confidence = result.score;
    answer.lagFrames = result.lagFrames;
    answer.lagMs = static_cast<double>(result.lagFrames) * 1000.0 / rate;
    answer.ok = result.ok != 0;
    answer.sampleRate = rate;
    return answer;
}

TakeCleaning cleanOnWorker(const CleanJob& job)
{
    void* library = openLib();
    if (!library)
        return {};
    auto clean = symbolOf<std::int32_t (*)(const char*, const char*, std::int32_t, std::int64_t, TaResult*)>(
        library, "ta_clean");
    if (!clean)
        return {};
    const QByteArray reference = QFile::encodeName(job.referencePath);
    const QByteArray take = QFile::encodeName(job.takePath);
    TaResult result{};
    const std::int32_t rc = clean(reference.constData(), take.constData(), job.refSkipMs, job.lagFrames, &result);
    if (rc != 0) {
        qDebug().noquote() << QStringLiteral("[demo] bleed clean failed (rc=%1)").arg(rc);
        return {};
    }
    // A return code of 0 only means that the call ran; result.ok may still be 0, and the caller
    // then restores the take.
    return TakeCleaning{result.reductionDb, result.ok != 0};
}

// Copies `from` into `to` byte for byte. With `fresh`, `to` is made anew: a stale file of that
// name is unlinked first (unlink never follows a link) and the file is created exclusively without
// following links, so a planted link cannot redirect the copy. Without it `to` is overwritten in
// place (the take itself, whose name the studio chose).
bool copyFile(const QString& from, const QString& to, bool fresh)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // Opened before the target is touched, so an unreadable source leaves an existing target as it
    // was.
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // The result is not needed: no old file is the normal case, and if one remains, O_EXCL makes
    // the open fail.
    if (fresh)
        ::unlink(target.constData());
    const int flags = fresh ? O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC
                            : O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    const int out = ::open(target.constData(), flags, 0644);
    bool ok = out >= 0;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and a success; a negative count is a read error.
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // A write may take fewer bytes than asked: if 40,000 of 65,536 go out, the next round
        // starts at offset 40,000 with 25,536 left. A write of 0 bytes counts as failure,
        // otherwise the loop could spin forever.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    // Some file systems report a failed write only at close, so its result decides too.
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    ::close(in);
    // Removes a half-written copy, but only one this call created. An overwritten target is left
    // in place, since it is the take itself.
    if (!ok && fresh && out >= 0)
        ::unlink(target.constData());
    return ok;
}

} // namespace

// Threads that find 0 together may each probe, and simply store their answers. A negative answer
// is kept as well, so a library that appears later is not noticed until a restart or reset.
bool TakeAligner::isAvailable()
{
    int known = g_available.load();
    if (known == 0) {
        known = probe() ? 1 : 2;
        g_available.store(known);
    }
    return known == 1;
}

void TakeAligner::resetAvailabilityForTest() { g_available.store(0); }

// The paths are taken by value, so the coroutine owns them even if the caller's strings are gone
// before it resumes. refSkipMs comes last here but first among the job's numbers.
QCoro::Task<TakeAnalysis> TakeAligner::analyze(QString referencePath, QString takePath, int minLagMs, int maxLagMs,
                                               int refSkipMs)
{
    AnalyzeJob job{referencePath, takePath, refSkipMs, minLagMs, maxLagMs};
    QFuture<TakeAnalysis> future = QtConcurrent::run(&analyzeOnWorker, job);
    TakeAnalysis answer = co_await future;
    co_return answer;
}

QCoro::Task<TakeCleaning> TakeAligner::clean(QString referencePath, QString takePath, int refSkipMs, qint64 lagFrames)
{
    const QString backup = takePath + QStringLiteral(".bleedbak");
    // Without a complete backup the library is not called, and the take stays untouched.
    if (!copyFile(takePath, backup, true))
        co_return TakeCleaning{};
    CleanJob job{referencePath, takePath, refSkipMs, lagFrames};
    QFuture<TakeCleaning> future = QtConcurrent::run(&cleanOnWorker, job);
    TakeCleaning answer;
    // An exception from the worker becomes a not-ok answer and so follows the same path as a
    // refusal, where leaving here would skip the steps below.
    try {
        answer = co_await future;
    } catch (...) {
        answer = TakeCleaning{};
    }
    if (!answer.ok)
        copyFile(backup, takePath, false);
    ::unlink(QFile::encodeName(backup).constData());
    co_return answer;
}
