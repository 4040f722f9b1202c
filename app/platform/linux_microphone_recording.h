#pragma once

#include "platform/microphone_recording.h"

#include <atomic>
#include <memory>
#include <mutex>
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
    // The backends and their context, shared with the worker that opens a stream so that they
    // outlive the facility while it works; lock guards the context.
    struct Audio {
        std::mutex lock;
        std::vector<audio_io::Backend> backends;
        std::unique_ptr<audio_io::Context> context;
        audio_io::Context& get();
    };
    static std::unique_ptr<audio_io::Stream> openCaptureStream(Audio& audio, int deviceId, CaptureFormat format,
        CapturePump* pump);
    void closeNow();

    std::shared_ptr<Audio> m_audio;
    std::unique_ptr<CapturePump> m_pump;
    std::unique_ptr<audio_io::Stream> m_stream;
    bool m_streaming = false;
    bool m_opening = false;
    // Counts closes: an open that a close overtook does not keep its stream.
    quint64 m_closes = 0;
    // Chunks still on their way from an earlier stream carry an older generation.
    std::atomic<quint64> m_streamGeneration{0};
};
