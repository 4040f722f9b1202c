#pragma once
// What the fallback engine makes of each analysed frame: the displayed note (a new note must be
// heard in two frames in a row before it takes over, unless the tuner is locked to a note), the
// smoothed cents (clear tones move them faster), the strobe phase, the hold of the last note
// through up to six pitchless frames and the in-tune decision.

#include "features/tuner/tuner_engine_types.h"
#include "features/tuner/tuner_service.h"

class FallbackNoteTracker
{
public:
    static constexpr double kInTuneCents = 5.0;
    static constexpr int kHeldMisses = 6;

    // The reading for the next frame of a service that advances hop samples per frame.
    TunerReadingData next(const TunerFrame& frame, const TunerEngineConfig& config, int hop);
    // Forgets the note, the candidate, the misses, the cents and the strobe; the frame count stays.
    void reset();
    void resetStrobe() { m_strobePhase = 0.0; }

    static double smoothingWeight(double clarity);

private:
    int m_currentNote = -1;
    int m_candidateNote = -1;
    int m_candidateCount = 0;
    int m_misses = 0;
    double m_smoothedCents = 0.0;
    double m_strobePhase = 0.0;
    qint64 m_frameCount = 0;
};
