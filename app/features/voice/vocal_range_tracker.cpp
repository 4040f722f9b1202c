/*
 * Turns polled pitch frames into a lowest and a highest note. Each voiced frame extends or
 * restarts a run of equal MIDI notes, and a full run hands its note to lock(), which stores it and
 * moves the phase on. Frames are ignored unless the phase is low or high, so restart() or
 * setPhase() has to come first.
 */
#include "features/voice/vocal_range_tracker.h"

#include <algorithm>
#include <cmath>

int VocalRangeTracker::toMidi(double hz)
{
    return int(std::lround(12.0 * std::log2(hz / 440.0) + 69.0));
}

bool VocalRangeTracker::apply(const std::optional<Reading>& reading)
{
    // A poll without a new frame neither counts nor breaks a held note.
    if (!reading)
        return false;
    if (m_phase != Phase::low && m_phase != Phase::high)
        return false;
    const bool voiced = reading->frequency > 0 && reading->clarity > 0.6 && reading->peak > 0.015;
    if (!voiced) {
        if (!m_liveNote && m_stableCount == 0)
            return false;
        m_liveNote.reset();
        m_candidate.reset();
        m_stableCount = 0;
        return true;
    }
    const int m = std::clamp(toMidi(reading->frequency), kLowestNote, kHighestNote);
    m_liveNote = m;
    if (m_candidate == m) {
        ++m_stableCount;
    } else {
        m_candidate = m;
        m_stableCount = 1;
    }
    if (m_stableCount >= kLockPolls)
        lock(m);
    return true;
}

void VocalRangeTracker::lock(int midi)
{
    // Clearing the run makes a low note that is still held fill another 28 polls, after which it
    // is refused as highest for not being above m_lowest.
    m_stableCount = 0;
    m_candidate.reset();
    if (m_phase == Phase::low) {
        m_lowest = midi;
        m_phase = Phase::high;
    } else if (m_phase == Phase::high && (!m_lowest || *m_lowest < midi)) {
        m_highest = midi;
        m_phase = Phase::done;
    }
}

void VocalRangeTracker::restart()
{
    m_phase = Phase::low;
    m_lowest.reset();
    m_highest.reset();
    m_liveNote.reset();
    m_candidate.reset();
    m_stableCount = 0;
}
