/*
 * Turns readings and status changes into queued signals, delivered by a later turn of the event
 * loop. One closed flag governs all three methods: events offered after closing are dropped, while
 * those queued before it still arrive ahead of the closing signals.
 */
#include "features/tuner/tuner_audio_engine.h"

TunerAudioEngine::TunerAudioEngine(QObject* parent) : QObject(parent) {}

TunerAudioEngine::~TunerAudioEngine() = default;

void TunerAudioEngine::emitReading(const TunerReadingData& reading)
{
    if (m_closed)
        return;
    // With `this` as context, an engine destroyed before the turn drops the event.
    QMetaObject::invokeMethod(this, [this, reading]() { emit readings(reading); }, Qt::QueuedConnection);
}

void TunerAudioEngine::emitStatus(const TunerEngineStatus& status)
{
    if (m_closed)
        return;
    QMetaObject::invokeMethod(this, [this, status]() { emit statusEvents(status); }, Qt::QueuedConnection);
}

void TunerAudioEngine::closeStreams()
{
    if (m_closed)
        return;
    // Set now, not in the queued call, so nothing emitted meanwhile lands behind the closing
    // signals and a second call queues nothing.
    m_closed = true;
    QMetaObject::invokeMethod(
        this,
        [this]() {
            emit readingsClosed();
            emit statusEventsClosed();
        },
        Qt::QueuedConnection);
}
