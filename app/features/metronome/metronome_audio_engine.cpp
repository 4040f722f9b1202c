/*
 * Gates the snapshot stream with one flag, set before the end is announced, so emitSnapshot sends
 * nothing during or after that signal.
 */
#include "features/metronome/metronome_audio_engine.h"

MetronomeAudioEngine::MetronomeAudioEngine(QObject* parent) : QObject(parent) {}

MetronomeAudioEngine::~MetronomeAudioEngine() = default;

void MetronomeAudioEngine::emitSnapshot(const MetronomeSnapshotData& snapshot)
{
    if (!m_closed)
        emit snapshots(snapshot);
}

void MetronomeAudioEngine::closeSnapshots()
{
    if (m_closed)
        return;
    m_closed = true;
    emit snapshotsClosed();
}
