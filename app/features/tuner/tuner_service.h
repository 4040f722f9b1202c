#pragma once
// The app's own pitch pipeline over the float capture: it opens the shared capture device as mono
// 32-bit float at 44.1 kHz, prefilters the stream once, cuts it into overlapping frames, detects
// and stabilises each frame's pitch and emits one TunerFrame per frame. The fallback tuner engine
// and the voice tools use it; it knows nothing of notes or cents. UI thread only: the capture
// delivers its blocks there and every block is analysed as it arrives.

#include "features/tuner/pitch/pitch_detector.h"
#include "features/tuner/pitch/pitch_stabilizer.h"
#include "features/tuner/pitch/tuner_prefilter.h"
#include "platform/microphone_recording.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class Preferences;

struct TunerFrame {
    PitchResult pitch;
    double peak = 0.0; // the largest absolute prefiltered sample of the frame

    bool operator==(const TunerFrame&) const = default;
};

// The constructor's named parameters: TunerService(capture, preferences, {.frameSize = 4096, …}).
struct TunerServiceOptions {
    int frameSize = 2048;
    int hop = 1024;
    double maxFrequency = 1200.0;
    double minFrequency = 65.0;
};

class TunerService : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSampleRate = 44'100;
    static constexpr double kClarityThreshold = 0.6;
    static constexpr double kRmsGate = 0.0025;
    // The error event of frames when capture cannot be opened or the crash guard refuses it.
    static constexpr const char* kNoAudio = "no-audio";

    using Options = TunerServiceOptions;

    TunerService(std::shared_ptr<MicrophoneRecording> capture, Preferences& preferences, Options options = {},
                 QObject* parent = nullptr);
    // Without dispose() the hold on the device is still given back (the close follows later).
    ~TunerService() override;

    int frameSize() const { return m_options.frameSize; }
    int hop() const { return m_options.hop; }
    double minFrequency() const { return m_options.minFrequency; }
    double maxFrequency() const { return m_options.maxFrequency; }
    bool isStreaming() const { return m_streaming; }
    int deviceNumber() const { return m_deviceNumber; }
    qsizetype pendingSamples() const { return qsizetype(m_pending.size()); }

    // Always true here: Linux has no microphone permission query; access problems show when the
    // device opens.
    QCoro::Task<bool> hasPermission();
    // Opens capture on deviceId; without one, a service that has no device yet takes the saved
    // input device. Failures only reach frames' error event.
    QCoro::Task<> start(std::optional<int> deviceId = std::nullopt);
    // Records the device and, while streaming, reopens capture on it.
    QCoro::Task<> setDevice(int deviceId);
    // The capture devices, listed on a worker; empty (with a debug line) when they cannot be listed.
    QCoro::Task<QList<CaptureDevice>> listDevices();
    // Stops capture, keeps the service usable. The device closes 150 ms later unless someone else
    // holds it by then.
    QCoro::Task<> teardown();
    // teardown, then the end of frames for good.
    QCoro::Task<> dispose();

signals:
    void frames(const TunerFrame& frame);
    void framesError(const QString& error);
    void framesClosed();

private:
    QCoro::Task<> restart();
    void onData(const QByteArray& bytes);
    void emitError();
    void letGoOfDevice();

    std::shared_ptr<MicrophoneRecording> m_capture;
    Preferences& m_preferences;
    Options m_options;
    PitchDetector m_detector;
    std::optional<TunerPrefilter> m_prefilter; // made at its first use
    PitchStabilizer m_stabilizer;
    std::vector<double> m_pending;
    std::vector<double> m_block;
    QMetaObject::Connection m_subscription;
    int m_deviceNumber = MicrophoneRecording::kDefaultDevice;
    bool m_holdsDevice = false;
    bool m_streaming = false;
    bool m_closed = false;
};
