#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <stdexcept>

// One capture device of the platform's list. The id is the device's index in that list.
struct CaptureDevice {
    QString name;
    bool isDefault = false;
    int id = -1;

    bool operator==(const CaptureDevice&) const = default;
};

enum class CaptureSampleFormat { Pcm16, Float32 };

// What the device is opened with; raw chunks carry little-endian samples of this format.
struct CaptureFormat {
    CaptureSampleFormat sampleFormat = CaptureSampleFormat::Pcm16;
    int sampleRate = 44'100;
    int channels = 1;

    int bytesPerSample() const { return sampleFormat == CaptureSampleFormat::Pcm16 ? 2 : 4; }
    bool operator==(const CaptureFormat&) const = default;
};

// A failure of the capture platform; the text says what failed and why.
class CaptureError : public std::runtime_error
{
public:
    explicit CaptureError(const QString& message);
};

// The "microphone recording" facility: the process's one capture device, its WAV recorder and
// its raw data stream. Every operation runs on the UI thread; chunk() is emitted there too.
class MicrophoneRecording : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultDevice = -1;

    ~MicrophoneRecording() override = default;

    virtual bool isOpen() const = 0;
    // Opens the device with this list index (kDefaultDevice for the system default). Fails with
    // CaptureError when there is no such device, it refuses the format, or it is already open.
    virtual QCoro::Task<> open(int deviceId, CaptureFormat format) = 0;
    virtual QCoro::Task<> startCapture() = 0;
    // Writes what the device captures from now on into a WAV file at path (16-bit PCM only).
    // Fails with CaptureError when the file cannot be written.
    virtual QCoro::Task<> startRecording(QString path) = 0;
    // Completes the WAV file; nothing happens when no recording runs.
    virtual QCoro::Task<> stopRecording() = 0;
    // While the stream runs, chunk() carries everything the device captures.
    virtual QCoro::Task<> startStream() = 0;
    virtual QCoro::Task<> stopStream() = 0;
    // Stops the stream, completes any recording and closes the device.
    virtual QCoro::Task<> close() = 0;
    // The capture devices as the platform lists them now; CaptureError when it cannot list.
    virtual QList<CaptureDevice> captureDevices() = 0;

signals:
    void chunk(const QByteArray& bytes);

protected:
    explicit MicrophoneRecording(QObject* parent = nullptr) : QObject(parent) {}
};
