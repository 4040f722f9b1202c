/*
 * Drives a metronome in a native library through bound C functions and republishes its position as
 * snapshots. An engine exists only once tryLoad has bound the functions; start() then creates the
 * native metronome if needed, passes it a converted configuration and begins polling. The created
 * and disposed flags gate the native calls, so a setter used too early or after disposal does
 * nothing. None of the coroutines awaits anything, so each runs through its native calls in one
 * go. The records handed to the library are reused from call to call and released by dispose() or
 * the destructor.
 */
#include "features/metronome/native_metronome_engine.h"

#include "platform/native_library.h"

#include <QByteArray>
#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include <dlfcn.h>

namespace {

constexpr int kAbiVersion = 1;
// The binding's fixed levels and polyrhythm voice, whatever the configuration holds.
constexpr double kMasterGain = 0.9;
constexpr double kAccentGain = 0.9;
constexpr double kBeatGain = 0.8;
constexpr double kSoftGain = 0.55;
constexpr std::int32_t kPolySound = 5;
constexpr double kPolyGain = 0.8;

// Zero-terminated UTF-8 of a non-empty id, else none (the library reads null).
std::optional<QByteArray> nativeId(const std::optional<QString>& id)
{
    if (!id || id->isEmpty())
        return std::nullopt;
    return id->toUtf8();
}

} // namespace

std::unique_ptr<NativeMetronomeEngine> NativeMetronomeEngine::tryLoad()
{
    const auto bindAll = [](native_library::SymbolBinder& binder, Bindings& b) {
        // A generic lambda, because the slots have different function pointer types. A C symbol
        // carries no signature, so each slot's declared type has to agree with the export named
        // beside it.
        const auto bind = [&](auto& slot, const char* name) { binder.bind(slot, name); };
        bind(b.abiVersion, "mn_abi_version");
        bind(b.create, "mn_create");
        bind(b.destroy, "mn_destroy");
        bind(b.start, "mn_start");
        bind(b.stop, "mn_stop");
        bind(b.pause, "mn_pause");
        bind(b.resume, "mn_resume");
        bind(b.setTempo, "mn_set_tempo");
        bind(b.setMasterGain, "mn_set_master_gain");
        bind(b.configure, "mn_configure");
        bind(b.getSnapshot, "mn_get_snapshot");
        bind(b.getStatus, "mn_get_status");
        bind(b.refreshDevices, "mn_refresh_devices");
        bind(b.getDevice, "mn_get_device");
        bind(b.selectDevice, "mn_select_device");
    };
    const std::optional<Bindings> bindings
        = native_library::loadBindings<Bindings>(QStringLiteral("metronome"), kAbiVersion, bindAll);
    if (!bindings)
        return nullptr;
    // The constructor is private, out of make_unique's reach, hence the plain new.
    return std::unique_ptr<NativeMetronomeEngine>(new NativeMetronomeEngine(*bindings));
}

NativeMetronomeEngine::NativeMetronomeEngine(const Bindings& bindings)
    : m_bindings(bindings)
{
    // freeRecords releases these four with std::free, so allocation and release have to change
    // together.
    m_config = native_library::allocateZeroed<MnConfig>();
    m_snapshot = native_library::allocateZeroed<MnSnapshot>();
    m_status = native_library::allocateZeroed<MnStatus>();
    m_device = native_library::allocateZeroed<MnDevice>();
}

NativeMetronomeEngine::~NativeMetronomeEngine()
{
    // An engine dropped without dispose() still lets go of the library's metronome.
    m_pollTimer.cancel();
    // After dispose() the flag is set, so the native metronome is not stopped and destroyed a
    // second time.
    if (!m_disposed && m_created) {
        m_bindings.stop();
        m_bindings.destroy();
    }
    freeRecords();
}

MetronomeCapabilities NativeMetronomeEngine::capabilities() const
{
    return MetronomeCapabilities{true, true, true, true, true, true, true, true, true};
}

std::int64_t NativeMetronomeEngine::microBpm(double bpm)
{
    // For example, 89.5 BPM becomes 89500000; poll() divides by the same million on the way back.
    return static_cast<std::int64_t>(std::llround(bpm * 1'000'000.0));
}

MnConfig NativeMetronomeEngine::nativeConfig(const MetronomeEngineConfig& config)
{
    // Value initialisation zeroes the record, so a field not assigned below reaches the library as
    // zero.
    MnConfig c{};
    c.tempoMicroBpm = microBpm(config.bpm);
    c.beatsPerBar = config.beatsPerBar;
    c.subdivision = config.subdivision;
    c.pulseGroup = config.pulseGroup;
    c.intervalMultiplier = 1;
    c.swing = config.swing;
    c.masterGain = kMasterGain;
    c.accentGain = kAccentGain;
    c.beatGain = kBeatGain;
    c.softGain = kSoftGain;
    c.soundIndex = config.soundIndex;
    c.countInBars = config.countInBars;
    c.gapPlayBars = config.gapPlayBars;
    c.gapMuteBars = config.gapMuteBars;
    c.randomMuteProbability = config.randomMuteProbability;
    c.randomSeed = 0;
    c.polyCount = config.polyCount;
    c.polySound = kPolySound;
    c.polyGain = kPolyGain;
    c.rampMode = config.ramp == MetronomeRamp::ladder ? 1 : 0;
    c.rampTargetMicroBpm = microBpm(config.rampTargetBpm);
    c.rampStepMicroBpm = microBpm(config.rampStepBpm);
    c.rampEveryBars = config.rampEveryBars;
    for (int i = 0; i < 32; ++i) {
        // All 32 slots are filled whatever the bar length. Levels given as 4, 1 leave slots 2 to
        // 31 at 2, and an empty list gives 4 followed by 2s. This scale runs from 0 to 4, unlike
        // the 0 to 2 of a preset.
        const int level = i < config.beatLevels.size() ? std::clamp(config.beatLevels[i], 0, 4) : (i == 0 ? 4 : 2);
        c.beatLevels[i] = static_cast<std::uint8_t>(level);
    }
    return c;
}

void NativeMetronomeEngine::ensureCreated()
{
    // Repeated calls are harmless. When creation throws, the flag stays false, so the next call
    // tries again.
    if (m_created || m_disposed)
        return;
    const std::int32_t r = m_bindings.create();
    // -1: the process's metronome exists already (another engine made it); it is shared.
    if (r != 0 && r != -1)
        throw std::runtime_error(QStringLiteral("metronome native create failed (%1)").arg(r).toStdString());
    m_created = true;
}

QCoro::Task<void> NativeMetronomeEngine::start(MetronomeEngineConfig config, std::optional<QString> outputId)
{
    if (m_disposed)
        co_return;
    ensureCreated();
    *m_config = nativeConfig(config);
    // Held in a local because the pointer passed below points into its bytes; no id is passed as
    // null.
    const std::optional<QByteArray> id = nativeId(outputId);
    const std::int32_t r = m_bindings.start(m_config, id ? id->constData() : nullptr);
    // A refused start throws before polling is armed, but the native metronome stays created and
    // is still destroyed with the engine.
    if (r != 0)
        throw std::runtime_error(QStringLiteral("metronome start failed (%1)").arg(r).toStdString());
    startPolling();
}

QCoro::Task<void> NativeMetronomeEngine::stop()
{
    // Only playback stops here; the poll timer runs on until dispose() or destruction.
    if (usable())
        m_bindings.stop();
    co_return;
}

QCoro::Task<void> NativeMetronomeEngine::setTempo(double bpm)
{
    // m_config is not updated, so it still holds the tempo of the last start or updateConfig.
    if (usable())
        m_bindings.setTempo(microBpm(bpm));
    co_return;
}

// Sends the whole record, tempo included, so after a setTempo the caller's configuration has to
// carry the new tempo or the earlier one is sent again.
QCoro::Task<void> NativeMetronomeEngine::updateConfig(MetronomeEngineConfig config)
{
    if (usable()) {
        *m_config = nativeConfig(config);
        m_bindings.configure(m_config);
    }
    co_return;
}

QCoro::Task<void> NativeMetronomeEngine::selectOutputDevice(std::optional<QString> outputId)
{
    if (usable()) {
        const std::optional<QByteArray> id = nativeId(outputId);
        m_bindings.selectDevice(id ? id->constData() : nullptr);
    }
    co_return;
}

QCoro::Task<QList<AudioOutputDevice>> NativeMetronomeEngine::listOutputDevices()
{
    QList<AudioOutputDevice> devices;
    if (m_disposed)
        co_return devices;
    // Listing may come before the first start, so it creates the native metronome itself. If that
    // fails, the caller gets an empty list instead of an exception.
    try {
        ensureCreated();
    } catch (const std::exception&) {
        co_return devices;
    }
    const std::int32_t n = m_bindings.refreshDevices();
    for (std::int32_t i = 0; i < n; ++i) {
        // Any answer but 1 skips that index, so the list can be shorter than the reported count.
        // The single m_device record is refilled on each turn, so its texts are converted before
        // the next one.
        if (m_bindings.getDevice(i, m_device) != 1)
            continue;
        devices.append(AudioOutputDevice{native_library::arrayToString(m_device->idHex, sizeof m_device->idHex),
                                         native_library::arrayToString(m_device->name, sizeof m_device->name),
                                         m_device->isDefault != 0});
    }
    co_return devices;
}

QCoro::Task<void> NativeMetronomeEngine::dispose()
{
    if (m_disposed)
        co_return;
    // The order matters: the timer is cancelled before the native side goes, and the flag is set
    // before the records are freed, so usable() is already false once their pointers are null.
    m_pollTimer.cancel();
    if (m_created) {
        m_bindings.stop();
        m_bindings.destroy();
    }
    m_disposed = true;
    freeRecords();
    closeSnapshots();
}

void NativeMetronomeEngine::startPolling()
{
    // Cancelling first keeps a single chain of polls when start() is called again while one is
    // running.
    m_pollTimer.cancel();
    m_pollTimer.start(kPollMs, [this] {
        poll();
        // Checked after the poll because a listener reached through emitSnapshot may have disposed
        // of the engine; re-arming then would undo the cancel in dispose().
        if (!m_disposed)
            startPolling();
    });
}

void NativeMetronomeEngine::poll()
{
    // usable() has to come first, as the record pointer is null after disposal. An unchanged
    // sequence ends the poll, so a position read ten times is emitted once.
    if (!usable() || m_bindings.getSnapshot(m_snapshot) != 1 || m_snapshot->sequence == m_lastSequence)
        return;
    m_lastSequence = m_snapshot->sequence;
    MetronomeSnapshotData data;
    data.bar = static_cast<int>(m_snapshot->bar);
    data.beat = m_snapshot->beatInBar;
    data.phase = m_snapshot->phase;
    data.bpm = static_cast<double>(m_snapshot->tempoMicroBpm) / 1'000'000.0;
    data.signal = metronomeSignalFromCode(m_snapshot->signal);
    data.muted = m_snapshot->muted != 0;
    emitSnapshot(data);
}

void NativeMetronomeEngine::freeRecords()
{
    std::free(m_config);
    std::free(m_snapshot);
    std::free(m_status);
    std::free(m_device);
    // Nulling the pointers lets the destructor call this again after dispose(), since freeing null
    // does nothing.
    m_config = nullptr;
    m_snapshot = nullptr;
    m_status = nullptr;
    m_device = nullptr;
}
