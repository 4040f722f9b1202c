#pragma once

// The jam pad's progression: one to eight chordSlots naming diatonic chords of a major key, the strum
// feels and ready progressions, and what a loop is rendered from (hits of a bar and a voicing per
// slot).

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

struct JamSlot {
    int id = 0;     // never reused within a page
    int degree = 0; // 0..5: I ii iii IV V vi
    bool operator==(const JamSlot&) const = default;
};

enum class JamStrum { one, half, every };
QString jamStrumLabel(JamStrum strum);

struct JamPreset {
    QString name;
    QList<int> degrees;
};
const QList<JamPreset>& jamPresets();
// The keys offered, C to B with the flat names the pad uses.
const QStringList& jamKeys();
// Pitch class of one of those keys; 0 for another text.
int jamKeyPitchClass(const QString& key);

struct JamHit {
    int beat = 0;
    double velocity = 1.0;
    bool operator==(const JamHit&) const = default;
};
std::vector<JamHit> jamHits(JamStrum strum, int beats);

// What one loop is rendered from: plain values a worker can take.
struct JamLoopPlan {
    int bpm = 90;
    int beats = 4;
    int bars = 1; // per chord
    std::vector<JamHit> hits{};
    std::vector<std::vector<int>> voicings{}; // one per slot
};

// The slot's chord as a bass note an octave under the root, then the triad from MIDI 48.
std::vector<int> jamVoicing(const QString& key, int degree);
// The chord names of the chordSlots, in order.
QStringList jamChordNames(const QString& key, const QList<JamSlot>& chordSlots);
JamLoopPlan jamLoopPlan(const QString& key, const QList<JamSlot>& chordSlots, double bpm, int beats, int barsPerChord,
    JamStrum strum);
// Samples per beat, per bar, and of the whole loop.
std::int64_t jamBeatSamples(int bpm);
std::int64_t jamLoopSamples(const JamLoopPlan& recipe);
// The slot under the playhead at a loop position (ms); -1 without chordSlots.
int jamPlayheadSlot(std::int64_t positionMs, double bpm, int beats, int barsPerChord, int chordSlots);
