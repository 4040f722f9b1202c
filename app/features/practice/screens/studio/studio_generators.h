#pragma once

// Layers the studio plays by itself: a drum loop and a bass line at the demo's tempo, long enough
// for the demo, and the loop lab round trip of a loop layer.

#include "features/practice/projects/performance_controller.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <vector>

class DemoStudioState;

class StudioGenerators
{
public:
    explicit StudioGenerators(DemoStudioState& state) : m_state(state) {}

    // The demo length in bars of beatsPerBar (rounded up, 4..64); 8 for an empty demo.
    static int autoBars(qint64 demoLengthMs, int bpm, int beatsPerBar);
    // The parts of the text, split at runs of commas and spaces, in which a chord root can be read.
    static QStringList playableChords(const QString& text);

    QCoro::Task<> addDrumLoop();
    QCoro::Task<> addBassLine();
    QCoro::Task<> addGeneratedTrack(QString name, std::vector<std::uint8_t> wav);
    QCoro::Task<> editLoopInLab(TrackPtr track);

private:
    DemoStudioState& m_state;
};
