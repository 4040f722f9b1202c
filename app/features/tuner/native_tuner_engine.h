#pragma once
// The tuner engine over the native library's tuner family (the tn_ exports). It binds the exports,
// refuses the library unless its interface version is 1, owns the records it passes to them, and
// turns the library's latest reading and status into events by polling: readings every 40 ms
// (de-duplicated by their sequence), status every 350 ms (emitted when its change counter moves).
// The library never calls back.

#include "features/tuner/tuner_audio_engine.h"

#include "core/clock.h"

#include "pitchwell.h"

#include <cstdint>
#include <memory>

class NativeTunerEngine final : public TunerAudioEngine
{
    Q_OBJECT

public:
    // The engine, or null (with a "[tuner] " debug line) when the library is missing, lacks an
    // export or answers a version other than 1.
    static std::unique_ptr<NativeTunerEngine> tryLoad();

    ~NativeTunerEngine() override;

    TunerCapabilities capabilities() const override;
    QCoro::Task<void> start(TunerEngineConfig config, std::optional<QString> deviceId = std::nullopt) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> updateConfiguration(TunerEngineConfig config) override;
    QCoro::Task<void> selectInputDevice(std::optional<QString> deviceId) override;
    QCoro::Task<QList<AudioInputDevice>> listInputDevices() override;
    QCoro::Task<bool> ensurePermission() override;
    QCoro::Task<void> dispose() override;

    struct Bindings {
        std::int32_t (*abiVersion)() = nullptr;
        std::int32_t (*engineCreate)(const TnConfig*) = nullptr;
        std::int32_t (*engineDestroy)() = nullptr;
        std::int32_t (*engineStart)(const char*) = nullptr;
        std::int32_t (*engineStop)() = nullptr;
        std::int32_t (*engineConfigure)(const TnConfig*) = nullptr;
        std::int32_t (*engineGetReading)(TnReading*) = nullptr;
        std::int32_t (*engineGetStatus)(TnStatus*) = nullptr;
        std::int32_t (*engineRefreshDevices)() = nullptr;
        std::int32_t (*engineGetDevice)(std::int32_t, TnDevice*) = nullptr;
    };

private:
    explicit NativeTunerEngine(const Bindings& bindings);

    void writeConfig(const TunerEngineConfig& config);
    void ensureCreated();
    // Steps shared by start and selectInputDevice: start the library's capture on the id, poll
    // the status at once; answers the library's result.
    std::int32_t startCapture(const std::optional<QString>& deviceId);
    void pollStatus(bool force = false);
    void pollReading();
    void armReadingTimer();
    void armStatusTimer();
    void cancelTimers();
    void freeRecords();

    Bindings m_bindings;
    // Allocated zero-filled with the engine, freed by dispose.
    TnConfig* m_config = nullptr;
    TnReading* m_reading = nullptr;
    TnStatus* m_status = nullptr;
    TnDevice* m_device = nullptr;

    OneShotTimer m_readingTimer;
    OneShotTimer m_statusTimer;
    qint64 m_lastSequence = -1;
    qint64 m_lastChangeSeq = -1;
    bool m_created = false;
    bool m_disposed = false;
};
