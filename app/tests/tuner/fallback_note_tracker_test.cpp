/*
 * Feeds hand-made frames of pitch, clarity and peak through the fallback note tracker and checks
 * the readings that come back. The Tracker fixture keeps one tracker alive across the frames of a
 * test, because note changes, holding, smoothing and strobe phase all depend on the frames before.
 * Cases that must not inherit such state build a fresh tracker of their own. The first test covers
 * the conversion from frequency to nearest note and cents on its own.
 */
#include "features/tuner/fallback_note_tracker.h"

#include "features/tuner/pitch/note_reading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// 1200 cents make an octave, so 100 cents above 440 Hz is about 466.16 Hz; negative cents go down.
double centsAbove(double hz, double cents) { return hz * std::pow(2.0, cents / 1200.0); }

TunerFrame tone(double hz, double clarity = 1.0, double peak = 0.5) { return {{hz, clarity}, peak}; }
TunerFrame quiet() { return {{}, 0.001}; }

class Tracker : public ::testing::Test
{
protected:
    // The configuration is passed again with each frame, so a test can change it midway. The hop
    // is 1024 samples.
    TunerReadingData next(const TunerFrame& frame) { return tracker.next(frame, config, 1024); }

    FallbackNoteTracker tracker;
    TunerEngineConfig config; // 440, guitar range, chromatic
};

} // namespace

TEST(NoteReading, CentsAndTargetOfTheNearestNote)
{
    const NoteReading a = NoteReading::fromFrequency(centsAbove(440, 10), 440);
    EXPECT_DOUBLE_EQ(a.targetHz, 440.0);
    EXPECT_NEAR(a.cents, 10.0, 1e-9);
    // The input is about 425.0 Hz, which lies 67.85 cents below an A of 442 Hz. The nearest note
    // is therefore the G sharp a semitone down, and the result is about +32.15 cents.
    const NoteReading b = NoteReading::fromFrequency(centsAbove(440, -60), 442);
    EXPECT_NEAR(b.targetHz, 442 * std::pow(2.0, -1 / 12.0), 1e-9);
    EXPECT_NEAR(b.cents, 1200 * std::log2(centsAbove(440, -60) / b.targetHz), 1e-9);
}

TEST_F(Tracker, SequenceAndTimestampFollowTheFramesAndTheHop)
{
    const TunerReadingData first = next(quiet());
    const TunerReadingData second = next(tone(440));
    EXPECT_EQ(first.sequence, 1);
    // 1024 samples at 44100 Hz last 23219.95 µs, rounded to 23220.
    EXPECT_EQ(first.timestampUs, 23220);
    EXPECT_EQ(second.sequence, 2);
    EXPECT_EQ(second.timestampUs, 46440);
    // A reset keeps counting.
    tracker.reset();
    EXPECT_EQ(tracker.next(quiet(), config, 2048).sequence, 3);
    // The time is the frame number times the current hop: 4 * 2048 / 44100 s gives 185760 µs.
    // Adding up the hops really passed, 6144 samples, would give 139320.
    EXPECT_EQ(tracker.next(quiet(), config, 2048).timestampUs, 185760);
}

TEST_F(Tracker, ANewNoteTakesOverOnlyWhenHeardTwiceInARow)
{
    next(tone(440));
    // One frame of B4 only makes it a candidate. The A stays as note and reference, while
    // frequency and clarity drop to 0 because the pitch heard is not that of the note shown.
    const TunerReadingData once = next(tone(centsAbove(493.88, 12)));
    EXPECT_EQ(once.midiNote, 69);
    EXPECT_EQ(once.signalState, TunerSignalState::detecting);
    EXPECT_EQ(once.frequencyHz, 0.0);
    EXPECT_EQ(once.clarity, 0.0);
    EXPECT_DOUBLE_EQ(once.referenceHz, 440.0);

    const TunerReadingData twice = next(tone(centsAbove(493.88, 12)));
    EXPECT_EQ(twice.midiNote, 71);
    // Smoothing from the 0 cents of the old note would give about 4.6 here instead of 12.
    EXPECT_NEAR(twice.cents, NoteReading::fromFrequency(centsAbove(493.88, 12), 440).cents, 1e-9); // unsmoothed
    // The phase restarts from 0 and takes this frame's advance.
    EXPECT_DOUBLE_EQ(twice.strobePhase, (twice.frequencyHz - twice.referenceHz) * 2 * std::numbers::pi * 1024 / 44100);
    EXPECT_EQ(twice.octave, 4);

    // Two other notes alternating never take over.
    for (int i = 0; i < 6; ++i) {
        // E4 and C4 take turns, so each frame replaces the candidate before it has been heard a
        // second time.
        const TunerReadingData r = next(tone(i % 2 ? 261.63 : 329.63));
        EXPECT_EQ(r.midiNote, 71) << i;
        EXPECT_EQ(r.signalState, TunerSignalState::detecting) << i;
    }
}

TEST_F(Tracker, ANoteIsHeldThroughSixPitchlessFramesAndDroppedOnTheSeventh)
{
    next(tone(centsAbove(440, 8)));
    for (int i = 1; i <= 6; ++i) {
        const TunerReadingData held = next(quiet());
        EXPECT_EQ(held.signalState, TunerSignalState::detecting) << i;
        EXPECT_EQ(held.midiNote, 69) << i;
        EXPECT_NEAR(held.cents, 8.0, 1e-9) << i;
        EXPECT_EQ(held.frequencyHz, 0.0) << i;
    }
    const TunerReadingData gone = next(quiet());
    EXPECT_EQ(gone.signalState, TunerSignalState::silent);
    EXPECT_EQ(gone.midiNote, -1);
    EXPECT_EQ(gone.octave, 0);
    EXPECT_EQ(gone.cents, 0.0);
    EXPECT_EQ(gone.referenceHz, 0.0);
    EXPECT_EQ(gone.strobePhase, 0.0);
    // A pitch in between starts the count again.
    next(tone(440));
    // Had the tone above not cleared the count, these frames would already drop the note. The tone
    // and single quiet frame that follow check the same again: six plus one would otherwise make
    // seven.
    for (int i = 0; i < 6; ++i)
        next(quiet());
    next(tone(440));
    EXPECT_EQ(next(quiet()).midiNote, 69);
}

TEST_F(Tracker, ClearTonesMoveTheCentsFaster)
{
    EXPECT_DOUBLE_EQ(FallbackNoteTracker::smoothingWeight(1.0), 0.38);
    EXPECT_DOUBLE_EQ(FallbackNoteTracker::smoothingWeight(0.6), 0.26);
    EXPECT_DOUBLE_EQ(FallbackNoteTracker::smoothingWeight(0.0), 0.08);
    struct Case {
        double clarity;
        double expected;
    };
    // The first tone sets 0 cents and the second pulls towards 10: 10 * 0.38 = 3.8 at full
    // clarity, 10 * 0.26 = 2.6 at 0.6.
    for (const auto& [clarity, expected] : {Case{1.0, 3.8}, Case{0.6, 2.6}}) {
        FallbackNoteTracker fresh;
        fresh.next(tone(440), config, 1024);
        EXPECT_NEAR(fresh.next(tone(centsAbove(440, 10), clarity), config, 1024).cents, expected, 1e-9) << clarity;
    }
}

TEST_F(Tracker, InTuneWithinFiveCentsEitherWay)
{
    struct Case {
        double cents;
        TunerSignalState state;
    };
    // The values stay just off 5, since at exactly 5 the rounding in pow and log2 would decide the
    // outcome.
    const Case cases[] = {{4.999999, TunerSignalState::inTune},
                          {-4.999999, TunerSignalState::inTune},
                          {5.01, TunerSignalState::tracking},
                          {-5.01, TunerSignalState::tracking},
                          {0.0, TunerSignalState::inTune}};
    for (const auto& [cents, state] : cases) {
        FallbackNoteTracker fresh;
        EXPECT_EQ(fresh.next(tone(centsAbove(440, cents)), config, 1024).signalState, state) << cents;
    }
}

TEST_F(Tracker, ALockedNoteIsTheTargetWhateverNoteIsHeard)
{
    // Without the lock, 880 Hz would read as note 81 at 0 cents.
    config.lockedMidi = 69;
    const TunerReadingData octave = next(tone(880));
    EXPECT_NEAR(octave.cents, 1200.0, 1e-9);
    EXPECT_EQ(octave.midiNote, 69);
    EXPECT_EQ(octave.signalState, TunerSignalState::tracking);
    EXPECT_DOUBLE_EQ(octave.referenceHz, 440.0);
    // Then smoothed towards the raw cents against the same target.
    EXPECT_NEAR(next(tone(440)).cents, 1200.0 * (1 - 0.38), 1e-9);
}

TEST_F(Tracker, TheStrobeAdvancesWithTheOffsetAndIsNotWrapped)
{
    // 20 cents sharp is about 445.11 Hz, so each frame adds about 0.746 radians and 200 frames
    // reach about 149.
    const double sharp = centsAbove(440, 20);
    double expected = 0.0;
    TunerReadingData r;
    // The first frame resets the phase and then advances it like every other tracked frame.
    for (int i = 0; i < 200; ++i) {
        r = next(tone(sharp));
        expected += (sharp - 440.0) * 2 * std::numbers::pi * 1024 / 44100;
    }
    EXPECT_NEAR(r.strobePhase, expected, 1e-6);
    EXPECT_GT(r.strobePhase, 2 * std::numbers::pi);
    tracker.resetStrobe();
    // A quiet frame holds the note without advancing the phase, so it shows the bare value after
    // the reset.
    EXPECT_NEAR(next(quiet()).strobePhase, 0.0, 1e-12);
}

TEST_F(Tracker, LevelAndClipping)
{
    struct Case {
        double peak;
        double db;
        bool clipped;
    };
    // A peak of 0.5 is about -6.02 dB. The logarithm of 0 has no finite value, so silence is
    // reported as -120 dB.
    const Case cases[] = {{0.5, 20 * std::log10(0.5), false}, {0.999, 20 * std::log10(0.999), true}, {0.0, -120.0, false}};
    for (const auto& [peak, db, clipped] : cases) {
        const TunerReadingData r = next(tone(440, 1.0, peak));
        EXPECT_EQ(r.level, peak);
        EXPECT_NEAR(r.levelDb, db, 1e-9);
        EXPECT_EQ(r.clipped, clipped);
    }
}
