#pragma once
// The metronome engine over the native library's metronome (the mn_ exports). It binds the exports,
// refuses the library unless its interface version is 1, owns the records it passes to them for
// its whole life, and turns the library's position snapshots into the snapshot stream by polling
// every 33 ms through the injectable Clock, skipping repeats by their sequence. The library keeps
// one metronome per process: two live engines share it.

#include "features/metronome/metronome_audio_engine.h"

#include "core/clock.h"

#include "pitchwell.h"

#include <cstdint>
#include <memory>

class NativeMetronomeEngine final : public MetronomeAudioEngine
{
    Q_OBJECT

public:
    static constexpr qint64 kPollMs = 33;

    // The engine, or null (with a "[metronome] " debug line) when the library is missing, lacks an
    // export or answers a version other than 1.
    static std::unique_ptr<NativeMetronomeEngine> tryLoad();

    ~NativeMetronomeEngine() override;

    MetronomeCapabilities capabilities() const override;
    QCoro::Task<void> start(MetronomeEngineConfig config, std::optional<QString> outputId = std::nullopt) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> setTempo(double bpm) override;
    QCoro::Task<void> updateConfig(MetronomeEngineConfig config) override;
    QCoro::Task<void> selectOutputDevice(std::optional<QString> outputId) override;
    QCoro::Task<QList<AudioOutputDevice>> listOutputDevices() override;
    QCoro::Task<void> dispose() override;

    struct Bindings {
        std::int32_t (*abiVersion)() = nullptr;
        std::int32_t (*create)() = nullptr;
        std::int32_t (*destroy)() = nullptr;
        std::int32_t (*start)(const MnConfig*, const char*) = nullptr;
        std::int32_t (*stop)() = nullptr;
        std::int32_t (*pause)() = nullptr;
        std::int32_t (*resume)() = nullptr;
        std::int32_t (*setTempo)(std::int64_t) = nullptr;
        std::int32_t (*setMasterGain)(double) = nullptr;
        std::int32_t (*configure)(const MnConfig*) = nullptr;
        std::int32_t (*getSnapshot)(MnSnapshot*) = nullptr;
        std::int32_t (*getStatus)(MnStatus*) = nullptr;
        std::int32_t (*refreshDevices)() = nullptr;
        std::int32_t (*getDevice)(std::int32_t, MnDevice*) = nullptr;
        std::int32_t (*selectDevice)(const char*) = nullptr;
    };

    // Tempo in BPM as millionths, rounded half away from zero.
    static std::int64_t microBpm(double bpm);
    // The record the binding writes for `config`.
    static MnConfig nativeConfig(const MetronomeEngineConfig& config);

private:
    explicit NativeMetronomeEngine(const Bindings& bindings);

    void ensureCreated();
    void startPolling();
    void poll();
    void freeRecords();
    bool usable() const { return m_created && !m_disposed; }

    Bindings m_bindings;
    // Allocated zero-filled with the engine, freed by dispose.
    MnConfig* m_config = nullptr;
    MnSnapshot* m_snapshot = nullptr;
    MnStatus* m_status = nullptr;
    MnDevice* m_device = nullptr;

    OneShotTimer m_pollTimer;
    qint64 m_lastSequence = -1;
    bool m_created = false;
    bool m_disposed = false;
};
