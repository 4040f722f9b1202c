#pragma once

#include "platform/microphone_recording.h"

#include <QFuture>
#include <QPromise>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>

// The capture platform for tests: a scripted device list, failures arranged per operation, every
// call recorded as text ("open(-1)", "startRecording(<path>)", …), recordings written as small
// WAV files, and chunks delivered by hand while the stream runs.
class FakeMicrophoneRecording final : public MicrophoneRecording
{
    Q_OBJECT
public:
    explicit FakeMicrophoneRecording(QObject* parent = nullptr) : MicrophoneRecording(parent) {}

    void setDevices(QList<CaptureDevice> devices) { m_devices = std::move(devices); }
    // Listing fails with message while it is set; nullopt ends it.
    void setListingError(std::optional<QString> message) { m_listingError = std::move(message); }
    // The next open / startCapture fails with message, once.
    void failNextOpen(QString message) { m_openFailures.push_back(std::move(message)); }
    void failNextStart(QString message) { m_startFailures.push_back(std::move(message)); }
    // The next count startRecording calls fail with message, each once.
    void refuseNextRecordings(int count, QString message);
    // While held, open() waits until releaseOpen().
    void holdOpen() { m_holdOpen = true; }
    void releaseOpen();
    // An open() is waiting at the gate holdOpen() set.
    bool isOpenHeld() const { return m_openGate != nullptr; }

    // Emits chunk(bytes) when the stream runs; answers whether it did.
    bool deliver(const QByteArray& bytes);

    const QStringList& calls() const { return m_calls; }
    int count(const QString& call) const { return int(m_calls.count(call)); }
    void clearCalls() { m_calls.clear(); }
    bool isStreaming() const { return m_streaming; }
    bool isRecording() const { return m_recordingPath.has_value(); }
    std::optional<CaptureFormat> openFormat() const { return m_format; }

    bool isOpen() const override { return m_open; }
    QCoro::Task<> open(int deviceId, CaptureFormat format) override;
    QCoro::Task<> startCapture() override;
    QCoro::Task<> startRecording(QString path) override;
    QCoro::Task<> stopRecording() override;
    QCoro::Task<> startStream() override;
    QCoro::Task<> stopStream() override;
    QCoro::Task<> close() override;
    QList<CaptureDevice> captureDevices() override;

private:
    QList<CaptureDevice> m_devices;
    std::optional<QString> m_listingError;
    std::deque<QString> m_openFailures;
    std::deque<QString> m_startFailures;
    std::deque<QString> m_recordingRefusals;
    bool m_holdOpen = false;
    std::shared_ptr<QPromise<void>> m_openGate;
    QStringList m_calls;
    bool m_open = false;
    bool m_streaming = false;
    std::optional<CaptureFormat> m_format;
    std::optional<QString> m_recordingPath;
};
