/*
 * Reads and checks the whole WAV file in start(), then feeds its samples to the sink from a
 * zero-delay timer. A generation number ties each playback to its start.
 */
#include "platform/fakes/wav_speech_source.h"

#include "core/audio/wav_format.h"
#include "platform/microphone_recording.h"

#include <QFile>
#include <QTimer>

WavSpeechSource::WavSpeechSource(QString path) : m_path(std::move(path)) {}

QCoro::Task<> WavSpeechSource::start(Sink sink)
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        throw CaptureError(QStringLiteral("cannot read %1").arg(m_path));
    const QByteArray bytes = file.readAll();
    const auto wav = parseWav(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    if (!wav || wav->sampleRate != kSampleRate || wav->channels != 1)
        throw CaptureError(QStringLiteral("%1 is not 16 kHz mono 16-bit").arg(m_path));
    ++m_starts;
    m_running = true;
    // A later start() or stop() changes m_generation, which silences a playback still waiting and
    // ends one whose sink makes that call.
    const int generation = ++m_generation;
    const QByteArray pcm(reinterpret_cast<const char*>(wav->pcm.data()), qsizetype(wav->pcm.size()));
    QTimer::singleShot(0, this, [this, generation, pcm, sink = std::move(sink)] {
        // A tenth of a second in bytes: 16000 / 10 samples of 2 bytes give 3200; the last chunk
        // may be shorter.
        constexpr qsizetype kChunk = kSampleRate / 10 * 2;
        for (qsizetype at = 0; at < pcm.size() && generation == m_generation; at += kChunk)
            sink(pcm.mid(at, kChunk));
    });
    co_return;
}

QCoro::Task<> WavSpeechSource::stop()
{
    ++m_generation;
    m_running = false;
    co_return;
}
