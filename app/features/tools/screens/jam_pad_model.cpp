/*
 * Turns the pad's settings into plain numbers for rendering and for the playhead. jamLoopPlan()
 * combines the bar's hits with one voicing per slot, the sample functions measure the resulting
 * loop, and jamPlayheadSlot() maps a time back to a slot. The functions keep no state beyond
 * constant tables.
 */
#include "features/tools/screens/jam_pad_model.h"

#include "features/lyrics/key_theory.h"

#include <algorithm>
#include <cmath>

QString jamStrumLabel(JamStrum strum)
{
    switch (strum) {
    case JamStrum::one: return QStringLiteral("On the 1");
    case JamStrum::half: return QStringLiteral("Half notes");
    case JamStrum::every: return QStringLiteral("Every beat");
    }
    return {};
}

const QList<JamPreset>& jamPresets()
{
    static const QList<JamPreset> presets{
        {QStringLiteral("Classic pop"), {0, 4, 5, 3}},
        {QStringLiteral("Heartache"), {5, 3, 0, 4}},
        {QStringLiteral("Doo-wop"), {0, 5, 3, 4}},
        {QStringLiteral("Folk road"), {0, 3, 0, 4}},
        {QStringLiteral("Minor drive"), {5, 4, 3, 2}},
        {QStringLiteral("Two-chord trance"), {0, 3}},
    };
    return presets;
}

const QStringList& jamKeys()
{
    // Ordered by semitone, so a key's index is its pitch class: "Eb" is 3.
    static const QStringList keys{QStringLiteral("C"), QStringLiteral("Db"), QStringLiteral("D"), QStringLiteral("Eb"),
        QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("F#"), QStringLiteral("G"), QStringLiteral("Ab"),
        QStringLiteral("A"), QStringLiteral("Bb"), QStringLiteral("B")};
    return keys;
}

int jamKeyPitchClass(const QString& key) { return std::max(0, int(jamKeys().indexOf(key))); }

std::vector<JamHit> jamHits(JamStrum strum, int beats)
{
    std::vector<JamHit> hits{{0, 1.0}};
    // The second hit falls on the middle beat, rounded up: beat 2 of 4, and also beat 2 of 3. A
    // one-beat bar keeps only the first.
    if (strum == JamStrum::half && beats > 1)
        hits.push_back({(beats + 1) / 2, 0.45});
    if (strum == JamStrum::every)
        for (int b = 1; b < beats; ++b)
            hits.push_back({b, 0.4});
    return hits;
}

std::vector<int> jamVoicing(const QString& key, int degree)
{
    const QList<DiatonicChord> family = diatonicChords(key);
    // A degree out of range is pulled to the nearest chord, here and in jamChordNames(), so sound
    // and label agree.
    const DiatonicChord& chord = family.at(std::clamp(degree, 0, int(family.size()) - 1));
    const auto t = chord.triad(48);
    // The order matters: the renderer delays each note by its index, so the bass sounds first.
    return {t[0] - 12, t[0], t[1], t[2]};
}

QStringList jamChordNames(const QString& key, const QList<JamSlot>& chordSlots)
{
    const QList<DiatonicChord> family = diatonicChords(key);
    QStringList names;
    for (const JamSlot& slot : chordSlots)
        names.append(family.at(std::clamp(slot.degree, 0, int(family.size()) - 1)).name);
    return names;
}

JamLoopPlan jamLoopPlan(const QString& key, const QList<JamSlot>& chordSlots, double bpm, int beats, int barsPerChord,
    JamStrum strum)
{
    JamLoopPlan recipe;
    recipe.bpm = int(std::lround(bpm));
    recipe.beats = beats;
    recipe.bars = barsPerChord;
    recipe.hits = jamHits(strum, beats);
    for (const JamSlot& slot : chordSlots)
        recipe.voicings.push_back(jamVoicing(key, slot.degree));
    return recipe;
}

// Rounds once per beat, so whole loops are exact multiples: 90 bpm gives 29400 samples, and four
// one-bar chords of 4 beats give 470400. A tempo below 1 counts as 1, which avoids dividing by
// zero.
std::int64_t jamBeatSamples(int bpm) { return std::llround(60.0 / std::max(bpm, 1) * 44100.0); }

std::int64_t jamLoopSamples(const JamLoopPlan& recipe)
{
    return jamBeatSamples(recipe.bpm) * recipe.beats * recipe.bars * std::int64_t(recipe.voicings.size());
}

int jamPlayheadSlot(std::int64_t positionMs, double bpm, int beats, int barsPerChord, int chordSlots)
{
    if (chordSlots <= 0)
        return -1;
    const double chordMs = 60000.0 / bpm * beats * barsPerChord;
    // At 90 bpm a 4-beat bar lasts about 2667 ms, so 6000 ms falls in slot 2. With four slots,
    // 11000 ms gives 4 and wraps to 0; a negative time floors to -1 and becomes 3.
    const auto index = static_cast<std::int64_t>(std::floor(double(positionMs) / chordMs));
    return int(((index % chordSlots) + chordSlots) % chordSlots);
}
