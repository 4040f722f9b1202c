#pragma once

// The Loop Lab's working groove as one record, without widgets: the song sections, the drum bars,
// the three layers and their sounds, and what is derived from them (loop length, song sections and
// bars, whether anything would sound). Saving and the `loopSpec` text are in loop_lab_saving.cpp.

#include "features/practice/dsp/drum_patterns.h"
#include "features/practice/dsp/instrument_synth.h"
#include "features/practice/dsp/loop_sf.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class Preferences;
struct LoopLabInputs;

// One song section: its chords (one bar each), how often it plays and which layers play in it.
struct LoopSection {
    QString name = QStringLiteral("Loop");
    QString chords{};
    int repeats = 1; // played clamped to 1..4
    bool drums = true;
    bool bass = true;
    bool pad = true;

    // {"n","c","y","d","b","p"} in that order.
    nlohmann::ordered_json toJson() const;
    // Missing or null keys take the defaults; "y" is truncated. Throws std::runtime_error for a
    // value of the wrong kind or a non-object.
    static LoopSection fromJson(const nlohmann::ordered_json& obj);

    bool operator==(const LoopSection&) const = default;
};

// The chords of a text split at commas and white space, keeping pieces with a playable root.
QStringList parseChords(const QString& text);
// C, C#, … B for a pitch class (any integer, taken mod 12).
QString keyName(int pitchClass);
// A tempo read from storage, kept within what the renderers play.
int clampLoopBpm(qint64 bpm);

struct LoopLabState {
    QString chordsText = QStringLiteral("Am F C G");
    QList<LoopSection> sections{LoopSection{QStringLiteral("Loop"), QStringLiteral("Am F C G")}};
    int selectedSection = 0;
    int bpm = 90;
    int key = 9;
    BassStyle bassStyle = BassStyle::rootFifth;
    bool drumsOn = true;
    bool bassOn = true;
    bool padOn = true;
    double drumVol = 1.0;
    double bassVol = 0.9;
    double padVol = 0.8;
    std::vector<DrumBar> seq{};
    QStringList seqNames{};
    double swing = 0.0;
    std::optional<BassLanes> lanes{};
    int bassProg = 33;
    int padProg = 89;
    int kit = 0;
    std::optional<QString> vibeName{};

    // The first preset's bar; the state starts with it before anything is restored.
    void addFirstPresetBar();
    // The chord line's text, kept in the selected section.
    void setChordsText(const QString& text);
    // Selects section i (clamped) and shows its chords on the chord line.
    void selectSection(int index);

    QStringList chords() const { return parseChords(chordsText); }
    int sectionIndex() const;
    const LoopSection& section() const { return sections[sectionIndex()]; }
    // Bars of the one-section loop.
    int bars() const;
    std::vector<SfSection> songSections() const;
    int songBars() const; // 0..128
    bool anythingOn() const;
    // Chords × repeats (1..4) of one section, 0 without a chord.
    static int sectionBars(const LoopSection& section);

    // The `loopSpec` text (version 1) of the groove: compact JSON, reals always with a fraction.
    QString specJson() const;
    // Reads a `loopSpec` text over the state; stops silently at the first value it cannot read.
    void applySpec(const QString& text);
    // The start-up restore: the saved keys, then the recipe input, then the chords input. Answers
    // whether a chord hand-over was applied (the caller then saves).
    bool restore(const Preferences& preferences, const LoopLabInputs& inputs);
    // Writes the looplab.* keys in their order, each awaited; legacy keys are removed.
    QCoro::Task<> persist(Preferences& preferences) const;
};
