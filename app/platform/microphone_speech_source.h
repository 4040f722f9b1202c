#pragma once

#include "platform/microphone_recording.h"
#include "platform/speech_audio_source.h"

#include <QMetaObject>

#include <memory>

// The microphone facility as the recogniser's source: the chosen input device at 16 kHz mono,
// or at 48 kHz brought down to 16 kHz when the device refuses that. The device is open only
// while a run listens, so the recorder can have it in between.
class MicrophoneSpeechSource final : public SpeechAudioSource
{
public:
    MicrophoneSpeechSource(std::shared_ptr<MicrophoneRecording> microphone, std::function<int()> chooseDevice);
    ~MicrophoneSpeechSource() override;

    QCoro::Task<> start(Sink sink) override;
    QCoro::Task<> stop() override;

private:
    void deliver(const QByteArray& bytes);

    std::shared_ptr<MicrophoneRecording> m_microphone;
    std::function<int()> m_chooseDevice;
    Sink m_sink;
    QMetaObject::Connection m_connection;
    int m_rate = kSampleRate;
    double m_phase = 0; // resampling position carried across chunks
    bool m_open = false;
};
