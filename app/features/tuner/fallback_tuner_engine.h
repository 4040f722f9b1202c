#pragma once
// The tuner engine without the native library: a TunerService on the shared float capture, whose
// frames FallbackNoteTracker turns into readings. Its device ids are "legacy:" and the capture
// facility's device number. It raises nothing: a capture that cannot start becomes the status
// (error, deviceUnavailable).

#include "features/tuner/fallback_note_tracker.h"
#include "features/tuner/tuner_audio_engine.h"
#include "features/tuner/tuner_service.h"

#include <QMetaObject>

#include <memory>
#include <optional>

class MicrophoneRecording;
class Preferences;

class FallbackTunerEngine final : public TunerAudioEngine
{
    Q_OBJECT

public:
    FallbackTunerEngine(std::shared_ptr<MicrophoneRecording> capture, Preferences& preferences, QObject* parent = nullptr);
    ~FallbackTunerEngine() override;

    TunerCapabilities capabilities() const override { return {}; }
    QCoro::Task<void> start(TunerEngineConfig config, std::optional<QString> deviceId = std::nullopt) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> updateConfiguration(TunerEngineConfig config) override;
    QCoro::Task<void> selectInputDevice(std::optional<QString> deviceId) override;
    QCoro::Task<QList<AudioInputDevice>> listInputDevices() override;
    QCoro::Task<bool> ensurePermission() override;
    QCoro::Task<void> dispose() override;

    // "legacy:3" → 3; anything else (absent, the native hexadecimal form, no number) → none.
    static std::optional<int> legacyId(const std::optional<QString>& id);

private:
    TunerService& buildService();
    QCoro::Task<> rebuildService();
    // Cancels the frame subscription and disposes the service; both are gone afterwards.
    QCoro::Task<> dropService();
    void resetTracking() { m_tracker.reset(); }
    void emitRunning();
    void emitRunningUnlessCaptureFailed();
    void onFrame(const TunerFrame& frame);
    void onServiceError();

    std::shared_ptr<MicrophoneRecording> m_capture;
    Preferences& m_preferences;
    TunerEngineConfig m_config;
    std::optional<QString> m_selectedDevice;
    bool m_running = false;
    std::unique_ptr<TunerService> m_service;
    QMetaObject::Connection m_frameSubscription;
    QMetaObject::Connection m_errorSubscription;
    FallbackNoteTracker m_tracker;
};
