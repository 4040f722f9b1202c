#pragma once

#include "platform/microphone_recording.h"

#include <atomic>
#include <memory>
#include <vector>

namespace audio_io {
class Context;
class Stream;
enum class Backend : int;
} // namespace audio_io

class CapturePump;

// The "microphone recording" facility on audio_io: one capture stream, our own WAV writer and
// the raw stream, fed through CapturePump. Without a backend that lists a device it has no
// capture devices: a machine without a microphone does not record silence.
class LinuxMicrophoneRecording final : public MicrophoneRecording
{
    Q_OBJECT
public:
    // backends: the audio_io backends to try, in order; empty means PulseAudio, ALSA, JACK.
    explicit LinuxMicrophoneRecording(std::vector<audio_io::Backend> backends = {}, QObject* parent = nullptr);
    ~LinuxMicrophoneRecording() override;

    bool isOpen() const override;
    QCoro::Task<> open(int deviceId, CaptureFormat format) override;
    QCoro::Task<> startCapture() override;
    QCoro::Task<> startRecording(QString path) override;
    QCoro::Task<> stopRecording() override;
    QCoro::Task<> startStream() override;
    QCoro::Task<> stopStream() override;
    QCoro::Task<> close() override;
    QList<CaptureDevice> captureDevices() override;

private:
    audio_io::Context& context();
    void closeNow();

    std::vector<audio_io::Backend> m_backends;
    std::unique_ptr<audio_io::Context> m_context;
    std::unique_ptr<CapturePump> m_pump;
    std::unique_ptr<audio_io::Stream> m_stream;
    bool m_streaming = false;
    // Chunks still on their way from an earlier stream carry an older generation.
    std::atomic<quint64> m_streamGeneration{0};
};
