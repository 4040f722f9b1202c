/*
 * Plays a capture device from a script, without touching real hardware. Each operation first
 * records its call, then throws the oldest failure queued for it, if it has such a queue, and
 * otherwise only changes the flags that isOpen, isStreaming and isRecording report. open can also
 * be held at a gate, and deliver passes bytes on only between startStream and stopStream or close,
 * with the device open.
 */
#include "platform/fakes/fake_microphone_recording.h"

#include "core/audio/wav_format.h"

#include <QFile>

#include <qcoro/qcorofuture.h>

#include <vector>

void FakeMicrophoneRecording::refuseNextRecordings(int count, QString message)
{
    for (int i = 0; i < count; ++i)
        m_recordingRefusals.push_back(message);
}

void FakeMicrophoneRecording::releaseOpen()
{
    m_holdOpen = false;
    // The gate is cleared before it is finished, so isOpenHeld is already false when open resumes.
    // With no open waiting, only the hold is lifted.
    if (auto gate = std::exchange(m_openGate, nullptr)) {
        gate->finish();
    }
}

bool FakeMicrophoneRecording::deliver(const QByteArray& bytes)
{
    if (!m_open || !m_streaming)
        return false;
    emit chunk(bytes);
    return true;
}

QCoro::Task<> FakeMicrophoneRecording::open(int deviceId, CaptureFormat format)
{
    m_calls.append(QStringLiteral("open(%1)").arg(deviceId));
    if (m_holdOpen) {
        m_openGate = std::make_shared<QPromise<void>>();
        m_openGate->start();
        QFuture<void> opened = m_openGate->future();
        co_await opened;
    }
    // Looked at after the gate, so a failure can still be queued while open is held. It is used up
    // by this call and leaves m_open as it was.
    if (!m_openFailures.empty()) {
        const QString message = m_openFailures.front();
        m_openFailures.pop_front();
        throw CaptureError(message);
    }
    if (m_open)
        throw CaptureError(QStringLiteral("the capture device is already open"));
    m_open = true;
    m_format = format;
}

QCoro::Task<> FakeMicrophoneRecording::startCapture()
{
    m_calls.append(QStringLiteral("startCapture"));
    if (!m_startFailures.empty()) {
        const QString message = m_startFailures.front();
        m_startFailures.pop_front();
        throw CaptureError(message);
    }
    co_return;
}

QCoro::Task<> FakeMicrophoneRecording::startRecording(QString path)
{
    m_calls.append(QStringLiteral("startRecording(%1)").arg(path));
    if (!m_recordingRefusals.empty()) {
        const QString message = m_recordingRefusals.front();
        m_recordingRefusals.pop_front();
        throw CaptureError(message);
    }
    // A short take: 100 samples of a ramp, so a moved file can be told from an empty one.
    std::vector<std::int16_t> samples(100);
    // The ramp runs from 0 to 99 * 300 = 29700, which still fits a signed 16-bit sample.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(i * 300);
    const std::vector<std::uint8_t> wav = buildWav(44'100, 1, std::span<const std::int16_t>(samples));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(reinterpret_cast<const char*>(wav.data()), qint64(wav.size())) != qint64(wav.size()))
        throw CaptureError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    // Set only once the whole file is written, so a refused or failed start does not count as
    // recording.
    m_recordingPath = path;
    co_return;
}

QCoro::Task<> FakeMicrophoneRecording::stopRecording()
{
    m_calls.append(QStringLiteral("stopRecording"));
    // The file was complete when startRecording returned, so there is nothing to finish on disk.
    m_recordingPath.reset();
    co_return;
}

QCoro::Task<> FakeMicrophoneRecording::startStream()
{
    m_calls.append(QStringLiteral("startStream"));
    m_streaming = true;
    co_return;
}

QCoro::Task<> FakeMicrophoneRecording::stopStream()
{
    m_calls.append(QStringLiteral("stopStream"));
    m_streaming = false;
    co_return;
}

// Also ends a stream or recording left running. m_format stays, so openFormat still tells the last
// format opened.
QCoro::Task<> FakeMicrophoneRecording::close()
{
    m_calls.append(QStringLiteral("close"));
    m_open = false;
    m_streaming = false;
    m_recordingPath.reset();
    co_return;
}

QList<CaptureDevice> FakeMicrophoneRecording::captureDevices()
{
    if (m_listingError)
        throw CaptureError(*m_listingError);
    return m_devices;
}
