/*
 * Supplies ready-made grooves as plain data and writes a chosen one into the Loop Lab's state.
 * Chords are kept as semitone steps above a key, so one progression serves in whatever key is
 * asked for; resolveProgression turns the steps into text when a groove is applied. The fixed list
 * and surpriseVibe both yield a LoopVibe, and applyVibe treats the two alike. Drum bars travel as
 * preset names and are looked up again when the vibe is applied.
 */
#include "features/tools/screens/loop_vibes.h"

#include "features/tools/screens/loop_lab_state.h"

namespace {

ChordStep M(int offset) { return {offset, false}; }
ChordStep m(int offset) { return {offset, true}; }

// Repeats the groove and then adds the closing bar if there is one: ("Boom bap", 3, "Last-beat
// roll") gives four names, as does ("Heartbeat", 4) alone. The text is read as UTF-8, which the
// accent in "Reggaetón" needs to match its preset.
QStringList bars(const char* groove, int times, const char* last = nullptr)
{
    QStringList out;
    for (int i = 0; i < times; ++i)
        out.append(QString::fromUtf8(groove));
    if (last)
        out.append(QString::fromUtf8(last));
    return out;
}

QString presetName(const DrumBarPreset& preset)
{
    // The length is passed along, so the conversion does not rely on a terminating null.
    return QString::fromUtf8(preset.name.data(), static_cast<qsizetype>(preset.name.size()));
}

int uniform(std::mt19937& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

// The list must not be empty, because the draw would then get the range 0 to -1. The result refers
// into the list, so a caller that outlives the list has to copy it.
template<typename T>
const T& pick(std::mt19937& random, const QList<T>& from)
{
    return from[uniform(random, 0, static_cast<int>(from.size()) - 1)];
}

} // namespace

const QList<LoopVibe>& loopVibes()
{
    using B = BassStyle;
    // The entries are filled by position. The last numbers are bass program, pad program and key,
    // all plain ints, so swapping those fields in LoopVibe would compile and quietly mix them up.
    static const QList<LoopVibe> vibes{
        {QStringLiteral("🌙"), QStringLiteral("Lo-fi"), 74, bars("Boom bap", 3, "Last-beat roll"), 0.35, 32,
            B::longNotes, 35, 4, 0, {m(9), M(5), M(0), M(7)}},
        {QStringLiteral("🍂"), QStringLiteral("Indie folk"), 92, bars("Heartbeat", 3, "Snare build"), 0.08, 40,
            B::rootFifth, 32, 48, 7, {M(0), M(5), M(0), M(7)}},
        {QStringLiteral("🕺"), QStringLiteral("Funk"), 104, bars("Motown stomp", 3, "The stop"), 0.22, 0, B::groove,
            33, 19, 0, {m(9), m(9), m(2), M(7)}},
        {QStringLiteral("\U0001F56F\uFE0F"), QStringLiteral("Ballad"), 66, bars("Heartbeat", 4), 0.0, 0,
            B::longNotes, 33, 89, 7, {m(9), M(5), M(0), M(7)}},
        {QStringLiteral("✨"), QStringLiteral("Pop"), 116, bars("Pop lift", 3, "Snare build"), 0.0, 0, B::eighths, 34,
            4, 0, {M(0), M(7), m(9), M(5)}},
        {QStringLiteral("⚡"), QStringLiteral("Rock"), 132, bars("Driving 8ths", 3, "Snare build"), 0.0, 16,
            B::eighths, 34, 19, 4, {M(0), M(10), M(5), M(0)}},
        {QStringLiteral("🌴"), QStringLiteral("Reggae"), 76, bars("Half-time", 3, "Last-beat roll"), 0.18, 0,
            B::groove, 33, 19, 2, {M(0), M(5), M(7), M(5)}},
        {QStringLiteral("🌊"), QStringLiteral("Bossa"), 112, bars("Reggaetón", 4), 0.0, 32, B::rootFifth, 32, 4, 0,
            {M(0), m(9), M(5), M(7)}},
        {QStringLiteral("🔥"), QStringLiteral("Trap"), 140, bars("Trap hats", 3, "The stop"), 0.0, 25, B::longNotes,
            38, 52, 0, {m(9), M(7), M(5), M(4)}},
    };
    return vibes;
}

const QList<LoopProgression>& loopProgressions()
{
    static const QList<LoopProgression> progressions{
        {QStringLiteral("Classic pop"), {M(0), M(7), m(9), M(5)}},
        {QStringLiteral("Heartache"), {m(9), M(5), M(0), M(7)}},
        {QStringLiteral("Doo-wop"), {M(0), m(9), M(5), M(7)}},
        {QStringLiteral("Folk road"), {M(0), M(5), M(0), M(7)}},
        {QStringLiteral("Minor drive"), {m(9), M(7), M(5), M(4)}},
    };
    return progressions;
}

// Key and offset are added without wrapping: key 7 with steps 0, 5, 0, 7 asks keyName for 7, 12,
// 7, 14, and a surprise vibe can reach 11 + 10 = 21. No steps give an empty text.
QString resolveProgression(const QList<ChordStep>& steps, int key)
{
    QStringList chords;
    for (const auto& [offset, minor] : steps)
        chords.append(keyName(key + offset) + (minor ? QStringLiteral("m") : QString()));
    return chords.join(QLatin1Char(' '));
}

void applyVibe(LoopLabState& state, const LoopVibe& vibe)
{
    state.vibeName = vibe.name;
    state.bpm = vibe.bpm;
    state.key = vibe.key;
    state.seq.clear();
    state.seqNames.clear();
    // A name without a preset falls back to the first one, and the name stored is that of the
    // preset really used, so seq and seqNames stay equal in length and in step.
    for (const QString& name : vibe.bars) {
        const DrumBarPreset* preset = drumBarPreset(name.toStdString());
        if (!preset)
            preset = &kDrumBarPresets.front();
        state.seq.push_back(preset->bar.copy());
        state.seqNames.append(presetName(*preset));
    }
    state.swing = vibe.swing;
    state.kit = vibe.kit;
    state.bassStyle = vibe.bassStyle;
    state.bassProg = vibe.bassProg;
    state.padProg = vibe.padProg;
    state.lanes.reset();
    state.drumsOn = state.bassOn = state.padOn = true;
    state.chordsText = resolveProgression(vibe.chords, vibe.key);
    // The section takes the chord text just resolved, so this has to follow the line above. The
    // selection goes back to 0 because an earlier, higher index would point past the single
    // section.
    state.sections = {LoopSection{QStringLiteral("Loop"), state.chordsText}};
    state.selectedSection = 0;
}

// Each draw moves the generator on, so adding, dropping or reordering one changes what a given
// seed produces from there on. The fill and the swing take their second draw only when their
// chance comes up.
LoopVibe surpriseVibe(std::mt19937& random)
{
    static const QList<QList<ChordStep>> major{{M(0), M(7), m(9), M(5)}, {M(0), m(9), M(5), M(7)},
        {m(9), M(5), M(0), M(7)}, {M(0), M(5), m(9), M(7)}, {M(0), m(2), M(5), M(7)}, {M(0), m(4), m(9), M(5)},
        {M(5), M(0), M(7), m(9)}, {M(0), M(10), M(5), M(0)}, {M(0), M(5), M(10), M(5)}, {m(2), M(7), M(0), m(9)},
        {M(0), m(4), M(5), M(7)}};
    static const QList<QList<ChordStep>> minor{{m(0), M(8), M(3), M(10)}, {m(0), m(5), M(10), M(8)},
        {m(0), M(10), M(8), M(10)}, {m(0), M(3), M(10), m(5)}, {m(0), M(8), m(0), M(7)}, {m(0), m(5), m(0), M(10)},
        {m(0), m(7), M(8), M(3)}, {m(5), m(0), M(8), M(10)}, {m(0), M(8), m(5), M(7)}};
    // Kit 0 is listed twice, which gives it two chances in seven.
    static const QList<int> kits{0, 0, 8, 16, 25, 32, 40};
    static const QList<int> basses{33, 32, 35, 34, 38};
    static const QList<int> pads{89, 4, 48, 19, 94, 52};

    LoopVibe vibe;
    vibe.emoji = QStringLiteral("🎲");
    vibe.name = QStringLiteral("Surprise");
    vibe.key = uniform(random, 0, 11);
    const bool isMinor = uniform(random, 0, 1) == 1;
    vibe.chords = pick(random, isMinor ? minor : major);
    QStringList grooves, fills;
    for (const DrumBarPreset& preset : kDrumBarPresets)
        (preset.isFill ? fills : grooves).append(presetName(preset));
    const QString groove = pick(random, grooves);
    QString fill = groove;
    // Three times in four the last bar becomes a fill; otherwise it repeats the groove. With no
    // fills in the table nothing is drawn here.
    if (!fills.isEmpty() && uniform(random, 0, 3) > 0)
        fill = pick(random, fills);
    // Averaging two draws favours the middle tempos: the result runs from 62 to 118 and gathers
    // around 90. Draws of 10 and 31 give 41 / 2 = 20, so 82 BPM.
    const int a = uniform(random, 0, 56), b = uniform(random, 0, 56);
    vibe.bpm = (a + b) / 2 + 62;
    vibe.bars = {groove, groove, groove, fill};
    vibe.swing = 0.0;
    // Draws of 7, 8 and 9 pass, so three vibes in ten swing, by an amount from 0.1 up to 0.4.
    if (uniform(random, 0, 9) > 6)
        vibe.swing = std::uniform_real_distribution<double>(0.0, 1.0)(random) * 0.3 + 0.1;
    vibe.kit = pick(random, kits);
    vibe.bassStyle = kBassStyles[static_cast<std::size_t>(uniform(random, 0, 3))];
    vibe.bassProg = pick(random, basses);
    vibe.padProg = pick(random, pads);
    return vibe;
}
