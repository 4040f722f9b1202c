#pragma once

#include "core/app_info.h"
#include "core/local_date_time.h"
#include "platform/microphone_recording.h"
#include "services/capture_device_share.h"

#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Preferences;

// Records the microphone into 16-bit mono 44.1 kHz WAV files and meters its input for one screen.
// Every service of the process shares the one capture device of the "microphone recording"
// facility, with the tuner, through CaptureDeviceShare; the device closes 150 ms (on the Clock)
// after the last holder lets go. Failures meant for the user are RecorderException; log lines go
// under "recorder". UI thread only.
class AudioRecorderService : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kCloseDelayMs = CaptureDeviceShare::kCloseDelayMs;
    static constexpr qint64 kLevelIntervalMs = 50;
    static constexpr int kMoveAttempts = 5;
    static constexpr qint64 kMoveWaitStepMs = 120;
    // Preference list of detour files a user was told are safe: the sweep leaves them alone.
    static constexpr const char* kKeptDetoursKey = "recorder.keptDetours";

    AudioRecorderService(std::shared_ptr<MicrophoneRecording> capture, Preferences& preferences, QObject* parent = nullptr);
    // Without dispose() the hold on the device is still given back (the close follows later).
    ~AudioRecorderService() override;

    // Opens or joins the capture device and writes a WAV file to targetPath (through a detour
    // file when the path is not ASCII or the direct write is refused); holds ScreenWake
    // "recording". Throws RecorderException.
    QCoro::Task<> start(QString targetPath);
    // Releases "recording", completes the file, moves a detour file into place (throws
    // RecorderException when that fails five times) and lets go of the device unless monitoring.
    QCoro::Task<> stop();
    // Opens or joins the device and starts the level stream unless NativeStreamScar forbids it.
    QCoro::Task<> startMonitor();
    // Stops the level stream; keeps the hold on the device.
    QCoro::Task<> stopMonitor();
    // Always true here: access problems show when the device opens.
    QCoro::Task<bool> hasPermission();
    // Releases "recording", stops the monitor, lets go of the device and closes levels.
    QCoro::Task<> dispose();

    // Adds level clamped to 0..1 to levels unless the service was disposed.
    void pushExternalLevel(double level);

    // 16-bit samples the monitor stream delivered since the last start (÷ 44.1 = ms captured).
    qint64 deliveredSamples() const { return m_deliveredSamples; }
    bool isMonitoring() const { return m_monitoring; }
    bool holdsCapture() const { return m_holdsCapture; }
    std::optional<QString> detourPath() const { return m_detour ? std::optional(m_detour->file) : std::nullopt; }

    // The capture devices in one line: "Mic A; Mic B (default)", "NONE — no capture devices
    // found", or "device list unavailable: <error>".
    static QString describeCaptureDevices(MicrophoneRecording& capture);
    // What a user reads when the microphone cannot be opened; `platform` picks where it sends them.
    static QString openFailureMessage(appinfo::Platform platform = appinfo::kHostPlatform);
    static int holderCount();
    // The detour sweep of this process (finished when none was started).
    static QFuture<void> detourSweep();
    // Tests: a fresh process (no holders, no sweep, no stream users).
    static void resetProcessStateForTest();

signals:
    // Peak input levels 0..1: at most one per 50 ms from the stream, plus pushed levels.
    void levels(double level);

private:
    struct Detour {
        QString file;
        QString target;
    };

    QCoro::Task<> join();
    QCoro::Task<> letGo();
    void startSweep();
    void onData(const QByteArray& bytes);
    void holdWake();
    void releaseWake();
    void emitLevel(double level);

    std::shared_ptr<MicrophoneRecording> m_capture;
    Preferences& m_preferences;
    bool m_holdsCapture = false;
    bool m_monitoring = false;
    bool m_monitorPending = false;
    bool m_streamUser = false;
    bool m_wakeHeld = false;
    bool m_closed = false;
    QMetaObject::Connection m_subscription;
    LocalDateTime m_lastLevel;
    std::optional<Detour> m_detour;
    qint64 m_deliveredSamples = 0;
};
