/*
 * Turns one analysed frame at a time into a full reading, carrying the note, the smoothed cents
 * and the strobe phase over from frame to frame. A frame with a pitch takes one of three paths:
 * same or first note, different note, or locked note. A frame without one either holds the last
 * note or resets. All paths meet at the end, where the reading is filled from the state they left.
 */
#include "features/tuner/fallback_note_tracker.h"

#include "features/tuner/pitch/instruments.h"
#include "features/tuner/pitch/note_reading.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Equal temperament around MIDI note 69: with a4 at 440, note 81 gives 880 Hz.
double noteHz(double a4, int midi) { return a4 * std::pow(2.0, (midi - 69) / 12.0); }

} // namespace

// Clarity 0.5 gives 0.23, so each frame closes 23 % of the gap to the new cents value.
double FallbackNoteTracker::smoothingWeight(double clarity) { return std::clamp(0.3 * clarity + 0.08, 0.08, 0.42); }

void FallbackNoteTracker::reset()
{
    m_currentNote = -1;
    m_candidateNote = -1;
    m_candidateCount = 0;
    m_misses = 0;
    m_smoothedCents = 0.0;
    m_strobePhase = 0.0;
}

TunerReadingData FallbackNoteTracker::next(const TunerFrame& frame, const TunerEngineConfig& config, int hop)
{
    ++m_frameCount;
    const double a4 = config.a4Hz;
    const int locked = config.lockedMidi;
    const double f = frame.pitch.frequency;

    double target = 0.0;
    double frequency = 0.0;
    double clarity = 0.0;
    TunerSignalState state = TunerSignalState::silent;

    if (f > 0.0) {
        m_misses = 0;
        const NoteReading r = NoteReading::fromFrequency(f, a4);
        const int m = midiOfFrequency(f, a4);
        const double c = frame.pitch.clarity;
        const double w = smoothingWeight(c);
        bool tracked = true;

        if (locked < 0 && (m_currentNote == -1 || m == m_currentNote)) {
            m_candidateNote = -1;
            m_candidateCount = 0;
            if (m_currentNote == -1) {
                m_smoothedCents = r.cents;
                m_strobePhase = 0.0;
            } else {
                m_smoothedCents += (r.cents - m_smoothedCents) * w;
            }
            m_currentNote = m;
            target = r.targetHz;
        } else if (locked < 0) {
            if (m == m_candidateNote) {
                ++m_candidateCount;
            } else {
                m_candidateNote = m;
                m_candidateCount = 1;
            }
            // The first frame of a different note still shows the old one as detecting, with
            // frequency and clarity left at 0. Another different note restarts the count at 1.
            if (m_candidateCount < 2) {
                tracked = false;
                target = noteHz(a4, m_currentNote);
                state = TunerSignalState::detecting;
            } else {
                m_candidateNote = -1;
                m_candidateCount = 0;
                m_currentNote = m;
                m_smoothedCents = r.cents;
                m_strobePhase = 0.0;
                target = r.targetHz;
            }
        } else {
            m_candidateNote = -1;
            m_candidateCount = 0;
            target = noteHz(a4, locked);
            // Against the locked note, however far the pitch lies from it.
            const double raw = 1200.0 * std::log2(f / target);
            // Smoothing applies only within the same note. On arrival from another note the raw
            // value is taken at once, as the old cents were measured against a different target.
            if (m_currentNote == locked)
                m_smoothedCents += (raw - m_smoothedCents) * w;
            else
                m_smoothedCents = raw;
            m_currentNote = locked;
        }

        if (tracked) {
            // Phase grows by the frequency error times the hop's duration: a steady 1 Hz too high
            // adds one full turn per second, and a pitch on target leaves it still.
            m_strobePhase += (f - target) * 2.0 * std::numbers::pi * hop / double(TunerService::kSampleRate);
            // A NaN deviation is not in tune.
            state = std::abs(m_smoothedCents) <= kInTuneCents ? TunerSignalState::inTune : TunerSignalState::tracking;
            frequency = f;
            clarity = c;
        }
    } else {
        ++m_misses;
        // Misses 1 to 6 keep the note on show; the seventh clears it.
        if (m_misses > kHeldMisses) {
            reset();
        } else if (m_currentNote != -1) {
            target = noteHz(a4, m_currentNote);
            state = TunerSignalState::detecting;
        }
    }

    TunerReadingData reading;
    // Time is counted in hops since the first frame, not read from a clock, and reset() does not
    // set it back.
    reading.timestampUs = std::llround(double(m_frameCount) * hop / TunerService::kSampleRate * 1e6);
    reading.sequence = m_frameCount;
    reading.frequencyHz = frequency;
    reading.clarity = clarity;
    reading.referenceHz = target;
    reading.cents = m_currentNote >= 0 ? m_smoothedCents : 0.0;
    reading.level = frame.peak;
    // The floor keeps log10 away from zero, so silence reads as -120 dB.
    reading.levelDb = 20.0 * std::log10(std::max(frame.peak, 0.000001));
    reading.strobePhase = m_strobePhase;
    reading.midiNote = m_currentNote;
    reading.octave = m_currentNote >= 0 ? m_currentNote / 12 - 1 : 0;
    reading.signalState = state;
    reading.clipped = frame.peak >= 0.999;
    return reading;
}
