/*
 * Drives the tuner library through its C functions and turns its results into the app's readings
 * and statuses. The library is polled: one timer fetches readings, a slower one fetches statuses,
 * and sequence numbers keep unchanged data from being sent twice. Four records, allocated once,
 * carry all data across the boundary and are reused by each call. Apart from device listing, which
 * can create the library's engine too, work begins with start(), which writes the configuration,
 * creates the engine, starts capture and arms the timers. After dispose() the records are gone, so
 * the methods that use them check m_disposed first.
 */
#include "features/tuner/native_tuner_engine.h"

#include "platform/native_library.h"

#include <QByteArray>
#include <QDebug>

#include <cstdlib>
#include <cstring>
#include <new>

#include <dlfcn.h>

namespace {

// Readings are polled about 25 times a second, statuses about 3 times.
constexpr qint64 kReadingPollMs = 40;
constexpr qint64 kStatusPollMs = 350;
// The library is asked for this interface version; the app's records mirror its layouts.
constexpr int kAbiVersion = 1;
// Whatever the configuration holds, the library judges "in tune" by 5 cents.
constexpr double kInTuneCents = 5.0;

TunerReadingData readingFrom(const TnReading& r)
{
    TunerReadingData out;
    out.timestampUs = r.timestampUs;
    out.sequence = r.sequence;
    out.frequencyHz = r.frequencyHz;
    out.referenceHz = r.referenceHz;
    out.cents = r.cents;
    out.clarity = r.clarity;
    out.level = r.level;
    out.levelDb = r.levelDb;
    out.strobePhase = r.strobePhase;
    out.midiNote = r.midiNote;
    out.octave = r.octave;
    out.signalState = tunerSignalStateFromCode(r.signalState);
    out.clipped = r.clipped != 0;
    return out;
}

} // namespace

std::unique_ptr<NativeTunerEngine> NativeTunerEngine::tryLoad()
{
    const auto bindAll = [](native_library::SymbolBinder& binder, Bindings& b) {
        // Generic because each slot is a function pointer of its own type.
        const auto bind = [&](auto& slot, const char* name) { binder.bind(slot, name); };
        bind(b.abiVersion, "tn_abi_version");
        bind(b.engineCreate, "tn_engine_create");
        bind(b.engineDestroy, "tn_engine_destroy");
        bind(b.engineStart, "tn_engine_start");
        bind(b.engineStop, "tn_engine_stop");
        bind(b.engineConfigure, "tn_engine_configure");
        bind(b.engineGetReading, "tn_engine_get_reading");
        bind(b.engineGetStatus, "tn_engine_get_status");
        bind(b.engineRefreshDevices, "tn_engine_refresh_devices");
        bind(b.engineGetDevice, "tn_engine_get_device");
    };
    const std::optional<Bindings> bindings
        = native_library::loadBindings<Bindings>(QStringLiteral("tuner"), kAbiVersion, bindAll);
    // A null result makes createTunerEngine turn to the fallback.
    if (!bindings)
        return nullptr;
    return std::unique_ptr<NativeTunerEngine>(new NativeTunerEngine(*bindings));
}

NativeTunerEngine::NativeTunerEngine(const Bindings& bindings)
    : m_bindings(bindings)
{
    // These records are released with std::free, so they must come from the matching C allocation
    // and not from new.
    m_config = native_library::allocateZeroed<TnConfig>();
    m_reading = native_library::allocateZeroed<TnReading>();
    m_status = native_library::allocateZeroed<TnStatus>();
    m_device = native_library::allocateZeroed<TnDevice>();
}

NativeTunerEngine::~NativeTunerEngine()
{
    // An engine dropped without dispose() still lets go of the library's engine.
    cancelTimers();
    // After dispose() the library's engine is already destroyed, and the flag prevents a second
    // call.
    if (!m_disposed && m_created)
        m_bindings.engineDestroy();
    freeRecords();
}

TunerCapabilities NativeTunerEngine::capabilities() const { return TunerCapabilities{true, true, true}; }

// Fills only the shared record. The library sees the values when the record is passed to
// engineCreate or engineConfigure.
void NativeTunerEngine::writeConfig(const TunerEngineConfig& config)
{
    m_config->a4Hz = config.a4Hz;
    m_config->minHz = config.minHz;
    m_config->maxHz = config.maxHz;
    m_config->inTuneCents = kInTuneCents;
    m_config->targetMidiNote = config.lockedMidi;
    m_config->smoothingMode = 0;
}

void NativeTunerEngine::ensureCreated()
{
    if (m_created)
        return;
    const std::int32_t result = m_bindings.engineCreate(m_config);
    // -1: the process's single tuner engine exists already; this object drives it.
    if (result != 0 && result != -1)
        throw TunerEngineException(tunerEngineErrorFromCode(result), 0);
    m_created = true;
}

std::int32_t NativeTunerEngine::startCapture(const std::optional<QString>& deviceId)
{
    std::int32_t result = 0;
    if (deviceId && !deviceId->isEmpty()) {
        const QByteArray text = deviceId->toUtf8(); // NUL-terminated, on the heap for the call
        result = m_bindings.engineStart(text.constData());
    } else {
        result = m_bindings.engineStart(nullptr);
    }
    // Forced, so listeners get a status even when the change counter has not moved. It also
    // refreshes m_status, from which the callers read backendResult after a failure.
    pollStatus(true);
    return result;
}

QCoro::Task<void> NativeTunerEngine::start(TunerEngineConfig config, std::optional<QString> deviceId)
{
    if (m_disposed)
        co_return;
    writeConfig(config);
    ensureCreated();
    // Needed even right after ensureCreated, which passes no configuration on when the engine
    // already exists.
    m_bindings.engineConfigure(m_config);
    const std::int32_t result = startCapture(deviceId);
    if (result != 0) {
        // Copied out before the wait, during which a poll could overwrite m_status or dispose()
        // could free it.
        const TunerEngineException failure(tunerEngineErrorFromCode(result), m_status->backendResult);
        // Listeners get the status that explains the failure before the caller gets the failure.
        co_await afterQueuedEvents();
        throw failure;
    }
    // Forgets the previous run, so a first reading that happens to carry the last number seen is
    // still sent.
    m_lastSequence = -1;
    armReadingTimer();
    armStatusTimer();
}

QCoro::Task<void> NativeTunerEngine::stop()
{
    // Timers go first, so no poll runs against an engine that is stopping.
    cancelTimers();
    if (m_created && !m_disposed)
        m_bindings.engineStop();
    // Makes the function a coroutine; nothing in it waits.
    co_return;
}

QCoro::Task<void> NativeTunerEngine::updateConfiguration(TunerEngineConfig config)
{
    // Before the library's engine exists the next start writes its own configuration.
    if (m_disposed || !m_created)
        co_return;
    writeConfig(config);
    m_bindings.engineConfigure(m_config);
}

QCoro::Task<void> NativeTunerEngine::selectInputDevice(std::optional<QString> deviceId)
{
    // The id is not kept when there is no engine yet; start() brings its own.
    if (m_disposed || !m_created)
        co_return;
    // Switching devices calls engineStart again with the new id, without a stop in between. The
    // reading and status timers are left as they are.
    const std::int32_t result = startCapture(deviceId);
    if (result != 0) {
        const TunerEngineException failure(tunerEngineErrorFromCode(result), m_status->backendResult);
        co_await afterQueuedEvents();
        throw failure;
    }
}

QCoro::Task<QList<AudioInputDevice>> NativeTunerEngine::listInputDevices()
{
    QList<AudioInputDevice> devices;
    if (m_disposed)
        co_return devices;
    bool created = true;
    try {
        // This can run before any start(), with the configuration record still zeroed; start()
        // later sends the real values through engineConfigure. A failure here becomes an empty
        // list, not an exception.
        ensureCreated();
    } catch (const TunerEngineException&) {
        created = false;
    }
    if (!created)
        co_return devices;
    const std::int32_t count = m_bindings.engineRefreshDevices();
    for (std::int32_t i = 0; i < count; ++i) {
        // Here 1 means the record was filled; any other result skips that index and the loop goes
        // on. The same record serves each round, so its fields are converted before the next call
        // overwrites them.
        if (m_bindings.engineGetDevice(i, m_device) != 1)
            continue;
        devices.append(AudioInputDevice{native_library::arrayToString(m_device->idHex, sizeof m_device->idHex),
                                        native_library::arrayToString(m_device->name, sizeof m_device->name),
                                        m_device->isDefault != 0});
    }
    co_return devices;
}

QCoro::Task<bool> NativeTunerEngine::ensurePermission()
{
    // Linux has no microphone permission to ask for; opening the device tells what really happens.
    co_return true;
}

QCoro::Task<void> NativeTunerEngine::dispose()
{
    if (m_disposed)
        co_return;
    // stop() calls engineStop only while m_disposed is false, so the flag is set after it. It must
    // also be set before the records are freed, since the polls rely on it to keep away from null
    // pointers.
    QCoro::Task<void> stopping = stop();
    co_await std::move(stopping);
    if (m_created)
        m_bindings.engineDestroy();
    m_disposed = true;
    freeRecords();
    closeStreams();
}

void NativeTunerEngine::pollStatus(bool force)
{
    if (m_disposed || !m_created)
        return;
    // Success is 0 here, unlike engineGetReading and engineGetDevice, which answer 1.
    if (m_bindings.engineGetStatus(m_status) != 0)
        return;
    // If the counter reads 7 on two polls in a row, the second sends nothing unless it is forced.
    if (!force && m_status->changeSeq == m_lastChangeSeq)
        return;
    m_lastChangeSeq = m_status->changeSeq;
    emitStatus(TunerEngineStatus{tunerEngineLifecycleFromCode(m_status->lifecycle),
                                 tunerEngineErrorFromCode(m_status->code), m_status->deviceValue,
                                 m_status->usedDefaultDevice != 0});
}

// m_created is not checked, because the timer that leads here is armed only after start() has
// created the engine.
void NativeTunerEngine::pollReading()
{
    if (m_disposed)
        return;
    if (m_bindings.engineGetReading(m_reading) != 1)
        return;
    // Only an equal number is dropped. A jump from 10 to 13 sends the one reading at hand and does
    // not fill the gap.
    if (m_reading->sequence == m_lastSequence)
        return;
    m_lastSequence = m_reading->sequence;
    emitReading(readingFrom(*m_reading));
}

void NativeTunerEngine::armReadingTimer()
{
    m_readingTimer.start(kReadingPollMs, [this]() {
        pollReading();
        // The next poll is armed only after this one has finished, so the time listeners take adds
        // to the 40 ms.
        armReadingTimer();
    });
}

void NativeTunerEngine::armStatusTimer()
{
    m_statusTimer.start(kStatusPollMs, [this]() {
        pollStatus();
        armStatusTimer();
    });
}

// The timer callbacks hold a plain this pointer, so the destructor must cancel them before the
// object goes.
void NativeTunerEngine::cancelTimers()
{
    m_readingTimer.cancel();
    m_statusTimer.cancel();
}

void NativeTunerEngine::freeRecords()
{
    std::free(m_config);
    std::free(m_reading);
    std::free(m_status);
    std::free(m_device);
    // Cleared because the destructor calls this again after dispose(), and std::free ignores null.
    m_config = nullptr;
    m_reading = nullptr;
    m_status = nullptr;
    m_device = nullptr;
}
