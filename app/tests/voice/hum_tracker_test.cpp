/*
 * Feeds the tracker made-up pitch readings, one per poll, and checks what comes out as notes,
 * snapped pitches, labels and chords. Time exists here only as a count of polls, so no clock or
 * microphone is involved. In the first test a sounding note shows in current() and reaches notes()
 * once another note or a long enough silence ends it, listening stops, or commitCurrent() is
 * called. The other tests set the key, scale and notes directly.
 */
#include "features/voice/hum_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// 69 is A4 at 440 Hz and 12 steps double the frequency, so a fractional value such as 60.6 gives a
// pitch between two semitones.
double hz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

HumTracker::Reading voiced(double midi) { return {hz(midi), 0.95, 0.3}; }

// A listening tracker fed one reading per poll.
struct Hum
{
    Hum() { t.setListening(true); }
    void hold(double midi, int polls)
    {
        for (int i = 0; i < polls; ++i)
            t.apply(voiced(midi));
    }
    void silence(int polls)
    {
        for (int i = 0; i < polls; ++i)
            t.apply(HumTracker::Reading{0, 0, 0.001});
    }
    std::vector<int> midis() const
    {
        std::vector<int> out;
        for (const HumNote& n : t.notes())
            out.push_back(n.midi);
        return out;
    }
    HumTracker t;
};

} // namespace

TEST(HumTracker, HeldNotesBecomeNotesAndBlipsAreDropped)
{
    Hum steady;
    steady.hold(60.0, 12); // 0.5 s of C4 in 40 ms polls
    steady.t.setListening(false);
    EXPECT_EQ(steady.t.notes(), (std::vector<HumNote>{{60, 12}}));
    EXPECT_EQ(steady.t.melodyText(), "C4");

    // Four polls are too few for a note, while the five counted at the end of this test are
    // enough; together they pin the minimum length.
    Hum blip;
    blip.hold(60.0, 4); // 0.16 s
    blip.t.setListening(false);
    EXPECT_TRUE(blip.t.notes().empty());

    Hum gaps;
    gaps.hold(64.0, 6);
    gaps.silence(5);
    gaps.hold(64.0, 6);
    gaps.t.setListening(false);
    EXPECT_EQ(gaps.midis(), std::vector<int>{64}) << "five silent polls keep one note";
    Hum split;
    split.hold(64.0, 6);
    split.silence(6);
    split.hold(64.0, 6);
    split.t.setListening(false);
    EXPECT_EQ(split.midis(), (std::vector<int>{64, 64})) << "six end it";

    // 60.6 is nearer to 61 but only 0.6 away from the held 60, so 60 stays; 60.7 is 0.7 away and
    // starts 61. midis() still shows just 60 because nothing has ended the 61 yet.
    Hum drift;
    drift.hold(60.0, 5);
    drift.hold(60.6, 5);
    EXPECT_EQ(drift.t.current(), 60) << "a wobble under 0.65 semitone keeps the held note";
    drift.hold(60.7, 5);
    EXPECT_EQ(drift.t.current(), 61);
    EXPECT_EQ(drift.midis(), std::vector<int>{60});

    HumTracker idle;
    EXPECT_FALSE(idle.apply(voiced(60))) << "nothing counts while not listening";
    Hum noFrame;
    noFrame.hold(60.0, 3);
    EXPECT_FALSE(noFrame.t.apply(std::nullopt));
    noFrame.hold(60.0, 2);
    noFrame.t.commitCurrent();
    EXPECT_EQ(noFrame.t.notes(), (std::vector<HumNote>{{60, 5}})) << "a poll without a frame neither counts nor breaks";
}

TEST(HumTracker, SnapsToSemitonesOrTheKeysScale)
{
    struct Case {
        std::optional<int> key;
        bool minor;
        double m;
        int snapped;
    };
    // In D major the neighbours of 60.4 are 59 (B) and 61 (C♯), 1.4 and 0.6 away, so 61 wins. The
    // last row pins the limits: 20 is raised to 36 and 110 lowered to 96.
    const std::vector<Case> cases{
        {std::nullopt, false, 60.4, 60}, {2, false, 60.4, 61}, // C is not in D major
        {std::nullopt, false, 60.5, 61}, // halves away from zero
        {0, false, 61.0, 60}, // C♯ between C and D in C major: the lower wins the tie
        {9, true, 61.0, 60}, // A minor has C, not C♯
        {std::nullopt, false, 20.0, 36}, {std::nullopt, false, 110.0, 96},
    };
    for (const Case& c : cases) {
        HumTracker t;
        t.setKey(c.key);
        t.setMinor(c.minor);
        EXPECT_EQ(t.snap(c.m), c.snapped) << c.m << " key " << c.key.value_or(-1);
    }
}

TEST(HumTracker, NamesKeysChordsAndTheLoopLabHandOff)
{
    struct Case {
        std::optional<int> key;
        bool minor;
        std::vector<int> melody;
        std::string label;
        std::string chords;
        int handedKey;
    };
    // In D major the second degree is minor, hence Em; without a key the chords are all major. A
    // note repeated in a row gives one chord. The keyless rows hand over the pitch class of their
    // first note, 64 mod 12 = 4. The last melody has nine notes but hands over eight chords,
    // leaving out the D of 74.
    const std::vector<Case> cases{
        {2, false, {64, 64, 67, 67, 69}, "D major", "Em G A", 2},
        {std::nullopt, false, {64, 64, 67, 67, 69}, "Any key", "E G A", 4},
        {6, true, {66, 69, 73, 71}, "F♯ minor", "F#m A C#m Bm", 6},
        {std::nullopt, false, {60, 62, 64, 65, 67, 69, 71, 72, 74}, "Any key", "C D E F G A B C", 0},
    };
    for (const Case& c : cases) {
        HumTracker t;
        t.setKey(c.key);
        t.setMinor(c.minor);
        std::vector<HumNote> notes;
        for (const int m : c.melody)
            notes.push_back({m, 10});
        t.setNotes(notes);
        EXPECT_EQ(t.keyLabel(), c.label);
        const auto handed = t.loopLabChords();
        ASSERT_TRUE(handed) << c.chords;
        EXPECT_EQ(handed->chords, c.chords);
        EXPECT_EQ(handed->key, c.handedKey) << c.chords;
    }
    HumTracker fSharpMinor;
    fSharpMinor.setKey(6);
    fSharpMinor.setMinor(true);
    EXPECT_EQ(fSharpMinor.chordFor(6), "F♯m") << "the chips and labels keep the sharp sign";
    // Without notes there is nothing to hand over, and the result is empty.
    EXPECT_FALSE(HumTracker().loopLabChords());
}
