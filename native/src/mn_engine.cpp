/*
 * Runs the metronome's playback stream and feeds the click scheduler with commands. The public
 * calls take the start lock, update the stored configuration or device id where needed and post a
 * command; the device callback renders from the scheduler without that lock. When the audio layer
 * stops or moves the stream, the notification only raises a flag. The watchdog thread picks the
 * flag up, reopens the device and starts the clicks again from the stored configuration.
 */
#include "mn_engine.h"

#include "engine_stream.h"
#include "mn_config.h"

#include "audio_io/result.h"

#include <chrono>
#include <optional>

namespace pitchwell {

namespace {

std::atomic<bool> g_manualWatchdog{false};

} // namespace

// build reads this once per engine, so it has to be set before the engine is built.
void setManualMetronomeWatchdogForTesting(bool manual) { g_manualWatchdog.store(manual); }

int MnEngine::build(std::unique_ptr<MnEngine>& out)
{
    std::unique_ptr<MnEngine> engine(new MnEngine());
    if (const int r = createEngineContext(engine->m_context, engine->m_status); r != PW_OK)
        return r;
    // Set before the thread starts, as watchdogLoop would otherwise find it false and end at once.
    engine->m_alive.store(true, std::memory_order_release);
    if (!g_manualWatchdog.load())
        engine->m_watchdog = std::thread([e = engine.get()] { e->watchdogLoop(); });
    out = std::move(engine);
    return PW_OK;
}

MnEngine::~MnEngine()
{
    // The watchdog is joined before the start lock is taken: watchdogRound takes that lock too,
    // and joining while holding it could wait forever. Once it is joined, no thread of the engine
    // can reopen the stream that is closed next.
    m_alive.store(false, std::memory_order_release);
    if (m_watchdog.joinable())
        m_watchdog.join();
    {
        std::lock_guard lock(m_startMutex);
        m_stream.reset();
    }
    // The context goes last because the stream was opened from it.
    m_context.reset();
}

void MnEngine::post(const ClickScheduler::Command& command) { m_scheduler.post(command); }

// Start lock held.
void MnEngine::postStart(const MnConfig& config)
{
    ClickScheduler::Command command;
    command.kind = ClickScheduler::Start;
    command.config = config;
    post(command);
}

void MnEngine::configure(const MnConfig& config)
{
    std::lock_guard lock(m_startMutex);
    m_storedConfig = checkedMnConfig(config);
    ClickScheduler::Command command;
    command.kind = ClickScheduler::Configure;
    command.config = m_storedConfig;
    post(command);
}

int MnEngine::start(const MnConfig& config, const char* idText)
{
    std::lock_guard lock(m_startMutex);
    // Null keeps the id stored by an earlier call.
    if (idText != nullptr)
        m_storedId = idText;
    m_storedConfig = checkedMnConfig(config);
    // An open stream is reused, and the id just stored then counts when openPlayback next runs.
    if (!m_stream) {
        if (const int r = openPlayback(m_storedId); r != PW_OK)
            return r;
    }
    postStart(m_storedConfig);
    // Reached only with a started stream; a failed open returns earlier and leaves the flag as it
    // was.
    m_running.store(true, std::memory_order_release);
    return PW_OK;
}

void MnEngine::stop()
{
    std::lock_guard lock(m_startMutex);
    ClickScheduler::Command command;
    command.kind = ClickScheduler::Stop;
    post(command);
    // The stream stays open. Clearing the flag keeps a later reopening from starting the clicks
    // again.
    m_running.store(false, std::memory_order_release);
}

void MnEngine::pause()
{
    std::lock_guard lock(m_startMutex);
    ClickScheduler::Command command;
    command.kind = ClickScheduler::Pause;
    post(command);
}

void MnEngine::resume()
{
    std::lock_guard lock(m_startMutex);
    ClickScheduler::Command command;
    command.kind = ClickScheduler::Resume;
    post(command);
}

void MnEngine::setTempo(std::int64_t microBpm)
{
    std::lock_guard lock(m_startMutex);
    // Stored as well as posted, so that a restart after a device change uses this tempo, even if a
    // full ring drops the command.
    m_storedConfig.tempoMicroBpm = microBpm;
    ClickScheduler::Command command;
    command.kind = ClickScheduler::SetTempo;
    command.tempoMicroBpm = microBpm;
    post(command);
}

void MnEngine::setMasterGain(double gain)
{
    std::lock_guard lock(m_startMutex);
    m_storedConfig.masterGain = gain;
    ClickScheduler::Command command;
    command.kind = ClickScheduler::SetMasterGain;
    command.gain = gain;
    post(command);
}

int MnEngine::selectDevice(const char* idText)
{
    std::lock_guard lock(m_startMutex);
    m_storedId = idText != nullptr ? idText : "";
    const bool running = m_running.load(std::memory_order_acquire);
    const int r = openPlayback(m_storedId);
    if (r == PW_OK && running) {
        // The count-in is removed from a copy only; m_storedConfig keeps it.
        MnConfig restart = m_storedConfig;
        restart.countInBars = 0;
        postStart(restart);
    }
    return r;
}

int MnEngine::refreshDevices()
{
    std::lock_guard lock(m_startMutex);
    if (!m_context)
        return PW_CONTEXT_FAILED;
    return m_devices.refresh(*m_context, audio_io::Direction::Playback, &audio_io::metronomeCode);
}

// Start lock held.
int MnEngine::openPlayback(const std::string& idText)
{
    if (!m_context)
        return PW_CONTEXT_FAILED;
    // Closed before anything else changes, because the old callback reads m_channels and the
    // samples replaced below. After a failure m_stream therefore stays empty, and the next start
    // opens a device again.
    m_stream.reset();

    const std::optional<audio_io::DeviceId> id
        = listedDevice(*m_context, m_devices, audio_io::Direction::Playback, &audio_io::metronomeCode, idText);
    const bool found = id.has_value();

    audio_io::StreamConfig config;
    config.kind = audio_io::StreamKind::Playback;
    if (found)
        config.playbackId = *id;
    config.playbackChannels = 2;
    config.sampleRate = 0;
    config.periodMs = kPeriodMs;
    config.bufferPeriods = kBufferPeriods;
    config.onData = &MnEngine::onData;
    config.onNotification = &MnEngine::onNotification;
    // The callbacks get a plain pointer, so the engine must outlive the stream; the destructor
    // closes it first.
    config.user = this;

    auto fail = [this](audio_io::Result r) { return recordStreamFailure(m_status, r, &audio_io::metronomeCode); };

    std::unique_ptr<audio_io::Stream> stream;
    if (const audio_io::Result r = m_context->open(config, stream); r != audio_io::Result::Success)
        return fail(r);
    // Set before the stream starts, as onData reads it without a lock.
    m_channels = config.playbackChannels;
    // No callback runs here: the old device is closed and the new one not started.
    m_scheduler.rebuildSamples(stream->sampleRate());
    m_stream = std::move(stream);
    if (const audio_io::Result r = m_stream->start(); r != audio_io::Result::Success) {
        // Keeps the rule start relies on: outside the start lock, a non-null m_stream is one whose
        // start succeeded.
        m_stream.reset();
        return fail(r);
    }
    recordStreamRunning(m_status, *m_stream, found);
    return PW_OK;
}

void MnEngine::onData(void* user, float* out, const float*, std::uint32_t frames)
{
    auto* engine = static_cast<MnEngine*>(user);
    if (engine == nullptr || out == nullptr)
        return;
    engine->m_scheduler.render(out, static_cast<int>(frames), engine->m_channels);
}

// Leaves the reopening to the watchdog, so a stream is never closed from inside its own
// notification.
void MnEngine::onNotification(void* user, audio_io::Notification kind)
{
    auto* engine = static_cast<MnEngine*>(user);
    if (engine != nullptr && restartsStream(kind) && engine->m_alive.load(std::memory_order_acquire))
        engine->m_restart.store(true, std::memory_order_release);
}

void MnEngine::watchdogRound()
{
    // The flag is cleared before the work, so a notification arriving during the reopening is kept
    // for the next round. Several raised before a round lead to one reopening.
    if (!m_restart.exchange(false, std::memory_order_acq_rel))
        return;
    std::lock_guard lock(m_startMutex);
    const bool running = m_running.load(std::memory_order_acquire);
    // With clicks wanted but no stream, as after a failed reopening, the round still goes on.
    if (!m_stream && !running)
        return;
    recordStreamRestarting(m_status);
    // The second attempt runs only if the stored id's attempt failed. m_storedId is left alone, so
    // later openings ask for the chosen device again.
    if (openPlayback(m_storedId) != PW_OK && openPlayback(std::string()) != PW_OK)
        return;
    if (running) {
        MnConfig restart = m_storedConfig;
        restart.countInBars = 0;
        postStart(restart);
    }
}

void MnEngine::watchdogLoop()
{
    using Clock = std::chrono::steady_clock;
    while (m_alive.load(std::memory_order_acquire)) {
        try {
            watchdogRound();
        } catch (...) {
            // Nothing may leave the thread; the next notification tries again.
        }
        // Short sleeps, so that destroying the engine waits at most one of them.
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kWatchdogWaitMs);
        while (m_alive.load(std::memory_order_acquire) && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Counted after the wait, and also when the round threw.
        m_watchdogRounds.fetch_add(1, std::memory_order_acq_rel);
    }
}

} // namespace pitchwell
