/*
 * Bridges callers that hold QFutures to the callback-driven worker. ensureStarted creates the
 * worker and posts the load under one shared future; render makes sure of that start, then queues
 * its job behind the load and wraps the reply in a future of its own. m_mutex guards the state,
 * the path and the worker pointer, because replies change the state from the worker thread. The
 * lock is released before the worker is given a request or joined.
 */
#include "core/soundfont/soundfont_engine.h"

#include "core/assets.h"
#include "core/soundfont/sf_worker.h"

#include <QDebug>
#include <QPromise>

#include <fluidsynth.h>

#include <exception>

namespace {

void debugLine(const QString& text) { qDebug().noquote() << text; }

// FluidSynth's own messages go to the debug console too, not straight to stderr.
void fluidLog(int level, const char* message, void*)
{
    const char* kind = level <= FLUID_ERR ? "error" : level == FLUID_WARN ? "warning" : "info";
    // The two-argument form of arg fills both places in one pass, so a "%1" inside FluidSynth's
    // own message is printed as it stands.
    debugLine(QStringLiteral("[soundfont] fluidsynth %1: %2").arg(QLatin1String(kind), QString::fromUtf8(message)));
}

void routeFluidLog()
{
    // FluidSynth's log functions are global to the process, so they are set once however many
    // engines exist. Debug messages get no function and are dropped.
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO})
            fluid_set_log_function(level, fluidLog, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    });
}

template<class T>
QFuture<T> readyFuture(T value)
{
    // The future is taken before the promise goes out of scope; finish must come first, since a
    // QPromise destroyed unfinished cancels its future.
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return future;
}

} // namespace

SoundFontEngine& SoundFontEngine::instance()
{
    static SoundFontEngine engine(assetPath(QString::fromLatin1(kSoundFontAsset)));
    return engine;
}

SoundFontEngine::SoundFontEngine(QString soundFontPath) : m_path(std::move(soundFontPath)) {}

SoundFontEngine::~SoundFontEngine()
{
    // The worker's replies touch this engine's state: end the thread before the members go.
    std::unique_ptr<SfWorker> worker;
    {
        std::lock_guard lock(m_mutex);
        worker = std::move(m_worker);
    }
    // Joins outside the lock: a load reply still running needs m_mutex, and joining while holding
    // it would deadlock.
    worker.reset();
}

bool SoundFontEngine::setSoundFontPath(const QString& path)
{
    std::lock_guard lock(m_mutex);
    if (m_state != State::notStarted)
        return false;
    m_path = path;
    return true;
}

int SoundFontEngine::workersStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_workersStarted;
}

QFuture<bool> SoundFontEngine::ensureStarted()
{
    // Shared because std::function needs a copyable callback and QPromise can only be moved.
    auto promise = std::make_shared<QPromise<bool>>();
    SfWorker* worker = nullptr;
    QString path;
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::notStarted)
            return m_started;
        m_state = State::starting;
        m_started = promise->future();
        promise->start();
        try {
            // The routing opens FluidSynth, so it waits for the worker, off the caller's thread.
            m_worker = std::make_unique<SfWorker>(routeFluidLog);
            ++m_workersStarted;
            worker = m_worker.get();
            path = m_path;
        } catch (const std::exception& e) {
            m_state = State::failed;
            debugLine(QStringLiteral("[soundfont] start failed: ") + QString::fromUtf8(e.what()));
            promise->addResult(false);
            promise->finish();
            return m_started;
        }
    }
    // Posted outside the lock: the reply takes it.
    worker->load(path.toStdString(), [this, promise](SfWorker::LoadResult result) {
        {
            std::lock_guard lock(m_mutex);
            // The state is set before the promise finishes, so whoever waits for the start finds
            // it settled.
            m_state = result.ok ? State::ready : State::failed;
            // The worker is only stopped here, not destroyed: this runs on its own thread, which
            // cannot join itself, and render may still hold the raw pointer. m_worker is already
            // null when the destructor has taken it.
            if (!result.ok && m_worker)
                m_worker->stop();
        }
        if (!result.ok && !result.error.empty())
            debugLine(QStringLiteral("[soundfont] start failed: ") + QString::fromStdString(result.error));
        promise->addResult(result.ok);
        promise->finish();
    });
    return m_started;
}

QFuture<std::optional<SoundFontEngine::Samples>> SoundFontEngine::render(SfRenderJob job)
{
    ensureStarted();
    SfWorker* worker = nullptr;
    {
        std::lock_guard lock(m_mutex);
        // The pointer stays null after a failed load and also when the thread could not be
        // created.
        if (m_state != State::failed)
            worker = m_worker.get();
    }
    if (!worker)
        return readyFuture<std::optional<Samples>>(std::nullopt);

    // Queued behind the load while the start runs: the worker answers none if the load failed.
    auto promise = std::make_shared<QPromise<std::optional<Samples>>>();
    QFuture<std::optional<Samples>> future = promise->future();
    promise->start();
    worker->render(std::move(job), [promise](std::optional<Samples> samples, std::string error) {
        if (!error.empty())
            debugLine(QStringLiteral("[soundfont] render failed: ") + QString::fromStdString(error));
        promise->addResult(std::move(samples));
        promise->finish();
    });
    return future;
}
