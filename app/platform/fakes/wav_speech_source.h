#pragma once

#include "platform/speech_audio_source.h"

#include <QObject>
#include <QString>

// A speech source that plays a 16 kHz mono 16-bit WAV file: the whole file, in 100 ms chunks,
// right after start returns. Tests get the same recognition every time, whatever the load.
class WavSpeechSource final : public QObject, public SpeechAudioSource
{
public:
    explicit WavSpeechSource(QString path);

    QCoro::Task<> start(Sink sink) override;
    QCoro::Task<> stop() override;
    int starts() const { return m_starts; }
    bool running() const { return m_running; }

private:
    QString m_path;
    int m_generation = 0;
    int m_starts = 0;
    bool m_running = false;
};
