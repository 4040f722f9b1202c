/*
 * Moves captured samples from the device callback to the pitch tracker and keeps capture going
 * when the device is lost. onData fills the ring; workerRound, repeated by the thread that build
 * starts, empties it chunk by chunk and publishes what the tracker finds. A notification only
 * raises a flag, and a later round reopens the device with the id that start stored. m_capturing
 * gates both callbacks: it goes up once the ring and tracker are ready, and comes down before the
 * stream is released.
 */
#include "tn_engine.h"

#include "engine_stream.h"

#include "audio_io/result.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

namespace pitchwell {

namespace {

constexpr auto kWorkerPause = std::chrono::milliseconds(3);

std::atomic<bool> g_manualWorker{false};

} // namespace

void setManualTunerWorkerForTesting(bool manual) { g_manualWorker.store(manual); }

TnEngine::TnEngine(const TnConfig& config)
    : m_ring(kRingSamples, 0.0f)
    , m_scratch(kChunkSamples, 0.0f)
    , m_tracker(config)
{
}

int TnEngine::build(const TnConfig& config, std::unique_ptr<TnEngine>& out)
{
    std::unique_ptr<TnEngine> engine(new TnEngine(config));
    if (const int r = createEngineContext(engine->m_context, engine->m_status); r != PW_OK)
        return r;
    // Set before the thread exists, because workerLoop tests it first and would return at once on
    // false. The thread borrows a raw pointer, which stays good when ownership moves to the
    // caller, and the destructor joins before any member goes.
    engine->m_running.store(true, std::memory_order_release);
    if (!g_manualWorker.load())
        engine->m_worker = std::thread([e = engine.get()] { e->workerLoop(); });
    out = std::move(engine);
    return PW_OK;
}

TnEngine::~TnEngine()
{
    // The worker is joined before the start lock is taken: each round needs that lock, so joining
    // while holding it would deadlock. The context goes last, after the stream opened from it.
    m_running.store(false, std::memory_order_release);
    if (m_worker.joinable())
        m_worker.join();
    {
        std::lock_guard lock(m_startMutex);
        m_capturing.store(false, std::memory_order_release);
        m_stream.reset();
    }
    m_context.reset();
}

void TnEngine::configure(const TnConfig& config)
{
    std::lock_guard lock(m_trackerMutex);
    m_tracker.configure(config);
}

int TnEngine::start(const char* idText)
{
    std::lock_guard lock(m_startMutex);
    m_requestedId = idText ? idText : "";
    return openCapture(m_requestedId);
}

void TnEngine::stop()
{
    std::lock_guard lock(m_startMutex);
    m_capturing.store(false, std::memory_order_release);
    m_stream.reset();
    m_status.update([](TnStatus& s) {
        s.lifecycle = 0;
        s.sampleRate = 0;
        s.deviceValue = 0;
    });
}

bool TnEngine::reading(TnReading& out) const { return m_reading.read(out); }

TnStatus TnEngine::status() const { return m_status.copy(); }

int TnEngine::refreshDevices()
{
    // The context is only ever used under the start lock.
    std::lock_guard lock(m_startMutex);
    return m_devices.refresh(*m_context, audio_io::Direction::Capture, &audio_io::tunerCode);
}

int TnEngine::device(int index, TnDevice& out) const { return m_devices.record(index, out); }

// Start lock held.
int TnEngine::openCapture(const std::string& idText)
{
    try {
        return openCaptureOnce(idText);
    } catch (...) {
        m_capturing.store(false, std::memory_order_release);
        m_stream.reset();
        return recordStreamFailure(m_status, audio_io::Result::Error, &audio_io::tunerCode);
    }
}

int TnEngine::openCaptureOnce(const std::string& idText)
{
    if (!m_context)
        return PW_CONTEXT_FAILED;
    // The old stream is released before the new one is opened, so that the ring never has two
    // producers.
    m_capturing.store(false, std::memory_order_release);
    m_stream.reset();

    const std::optional<audio_io::DeviceId> id
        = listedDevice(*m_context, m_devices, audio_io::Direction::Capture, &audio_io::tunerCode, idText);
    const bool found = id.has_value();

    audio_io::StreamConfig config;
    config.kind = audio_io::StreamKind::Capture;
    if (found)
        config.captureId = *id;
    config.captureChannels = 1;
    config.sampleRate = 0;
    config.periodMs = kPeriodMs;
    config.onData = &TnEngine::onData;
    config.onNotification = &TnEngine::onNotification;
    config.user = this;

    std::unique_ptr<audio_io::Stream> stream;
    audio_io::Result r = m_context->open(config, stream);
    if (r == audio_io::Result::Success) {
        {
            std::lock_guard lock(m_trackerMutex);
            m_tracker.setSampleRate(stream->sampleRate());
        }
        // Relaxed stores are enough: the release store to m_capturing below publishes them to
        // onData, which loads that flag with acquire, and the worker is held off by the start
        // lock. The flag goes up before start() so that the first blocks are not dropped.
        m_writePos.store(0, std::memory_order_relaxed);
        m_readPos.store(0, std::memory_order_relaxed);
        m_overrun.store(false, std::memory_order_relaxed);
        m_reading.clear();
        m_stream = std::move(stream);
        m_capturing.store(true, std::memory_order_release);
        r = m_stream->start();
        if (r == audio_io::Result::Success) {
            recordStreamRunning(m_status, *m_stream, found);
            return PW_OK;
        }
        m_capturing.store(false, std::memory_order_release);
        m_stream.reset();
    }
    return recordStreamFailure(m_status, r, &audio_io::tunerCode);
}

void TnEngine::onData(void* user, float*, const float* in, std::uint32_t frames)
{
    auto* engine = static_cast<TnEngine*>(user);
    if (!engine || !in || !engine->m_capturing.load(std::memory_order_acquire))
        return;
    // Only this callback advances the write position, so a relaxed load will do. The acquire on
    // the read position ensures the worker has finished copying out the slots that are about to be
    // overwritten.
    const std::uint64_t write = engine->m_writePos.load(std::memory_order_relaxed);
    const std::uint64_t read = engine->m_readPos.load(std::memory_order_acquire);
    // Positions only grow while a device is open, so their difference is the fill. With write
    // 40000 and read 8000, 768 slots are free: a block of 441 fits, one of 1024 is dropped whole.
    if (kRingSamples - (write - read) < frames) {
        engine->m_overrun.store(true, std::memory_order_release);
        return;
    }
    float* ring = engine->m_ring.data();
    const std::size_t at = static_cast<std::size_t>(write % kRingSamples);
    // A block that crosses the end is split: at slot 32700, 441 frames put 68 at the end and 373
    // at the start.
    const std::size_t first = std::min<std::size_t>(frames, kRingSamples - at);
    std::memcpy(ring + at, in, first * sizeof(float));
    std::memcpy(ring, in + first, (frames - first) * sizeof(float));
    engine->m_writePos.store(write + frames, std::memory_order_release);
}

void TnEngine::onNotification(void* user, audio_io::Notification kind)
{
    auto* engine = static_cast<TnEngine*>(user);
    // Reopening is left to the worker, since it takes the start lock and releases the very stream
    // this call may come from.
    if (engine && restartsStream(kind) && engine->m_capturing.load(std::memory_order_acquire))
        engine->m_restartRequested.store(true, std::memory_order_release);
}

void TnEngine::workerRound()
{
    const bool restart = m_restartRequested.exchange(false, std::memory_order_acq_rel);
    {
        std::lock_guard lock(m_startMutex);
        // Checked under the start lock: a stop that got in first wins over a late notification.
        if (restart && m_capturing.load(std::memory_order_acquire)) {
            recordStreamRestarting(m_status);
            // The second attempt does not touch m_requestedId, so a later restart tries the
            // requested device first again. If both fail, m_capturing stays down and notifications
            // are ignored until the next start.
            if (openCapture(m_requestedId) != PW_OK)
                openCapture(std::string());
        }
        if (m_overrun.exchange(false, std::memory_order_acq_rel)) {
            std::lock_guard trackerLock(m_trackerMutex);
            m_tracker.reset();
        }
        drainRing();
    }
    // Counted after the locks are released, so a caller that sees the number rise knows a whole
    // round has ended. A round that throws is not counted.
    m_rounds.fetch_add(1, std::memory_order_acq_rel);
}

// Start lock held.
void TnEngine::drainRing()
{
    // Read once, so that a round ends even while the callback keeps writing. If 10000 samples
    // wait, they go out as 8192 and 1808.
    const std::uint64_t end = m_writePos.load(std::memory_order_acquire);
    std::uint64_t read = m_readPos.load(std::memory_order_relaxed);
    while (read < end) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSamples, end - read));
        const std::size_t at = static_cast<std::size_t>(read % kRingSamples);
        const std::size_t first = std::min<std::size_t>(n, kRingSamples - at);
        std::memcpy(m_scratch.data(), m_ring.data() + at, first * sizeof(float));
        std::memcpy(m_scratch.data() + first, m_ring.data(), (n - first) * sizeof(float));
        read += n;
        // The slots are handed back as soon as they are copied, before the tracker works on the
        // scratch buffer, which gives the callback room earlier.
        m_readPos.store(read, std::memory_order_release);
        TnReading latest;
        bool have = false;
        {
            // Locked per chunk rather than for the whole drain, so that configure can get in
            // between chunks.
            std::lock_guard lock(m_trackerMutex);
            m_tracker.feed(m_scratch.data(), n);
            have = m_tracker.latestReading(latest);
        }
        if (have)
            m_reading.publish(latest);
    }
}

void TnEngine::workerLoop()
{
    while (m_running.load(std::memory_order_acquire)) {
        try {
            workerRound();
        } catch (...) {
            // Nothing may leave the thread; the next round tries again.
        }
        std::this_thread::sleep_for(kWorkerPause);
    }
}

} // namespace pitchwell
