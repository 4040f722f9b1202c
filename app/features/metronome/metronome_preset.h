#pragma once
// A practice preset: everything the metronome page plays, under a name, stored in the preferences
// under "metronome.presets" as a list of texts, one compact JSON object each. Older entries in the
// short pipe form ("96|3|2": tempo, beats, subdivision) are still read and are written back as JSON.

#include "features/metronome/click_track.h"

#include "core/json_read.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Preferences;

inline constexpr const char* kMetronomePresetsKey = "metronome.presets";

// Levels are 0 silent, 1 click, 2 accent.
struct MetronomePreset {
    QString name;
    double bpm = 120.0;
    int beats = 4;
    int sub = 1;
    int den = 4;
    bool dotted = false;
    std::optional<QList<int>> levels; // none only for presets read from the pipe form
    QString sound = QStringLiteral("woodblock");
    double swing = 0.5;
    int countIn = 0;
    int poly = 0;
    double randomMute = 0.0;
    bool trainerOn = false;
    int trainerTarget = 160;
    int trainerStep = 4;
    int trainerBars = 4;
    bool gapOn = false;
    int gapPlay = 4;
    int gapMute = 2;

    bool operator==(const MetronomePreset&) const = default;

    // Keys in the stored order; reals always carry a decimal point; "levels" only when present.
    Json toJson() const;
    // None without a usable "bpm"; throws RecordReadError when a key has the wrong JSON type.
    static std::optional<MetronomePreset> fromJson(const Json& object);

    // The sound it names, the woodblock for a name no sound has.
    ClickSound clickSound() const;
    // The levels, or the default ones for its beats when it has none.
    QList<int> levelsOrDefault() const;
    // What applying it hands the page: the tempo clamped to 10..400 and every field an engine reads
    // bounded to the native engine's own ranges (beats 1..32, subdivision 1..12, count-in 0..8,
    // poly 0..32, gap bars 0..64, trainer bars 1..128, step 0..100, target 10..400), with exactly
    // one level per beat.
    MetronomePreset boundedForApply() const;
    // Whether the page's current settings (as a preset) play this one: tempo within 0.05, meter,
    // subdivision, levels, sound, gap trainer on, swing within 0.01, count-in and poly.
    bool matches(const MetronomePreset& current) const;
};

// 2 followed by n − 1 ones; just the 2 when n is 1 or less.
QList<int> defaultLevels(int n);
// n entries: the list's own (clamped to 0..2) where it has them, else plain clicks.
QList<int> resizedLevels(const QList<int>& levels, int n);

// A tempo as a real in its shortest form that keeps a decimal point: 120.0, 89.5.
QString realText(double value);
// "120.0 bpm · 6/8".
QString suggestedPresetName(double bpm, int beats, int den);

// One stored text as a preset, or none when it does not read (never throws).
std::optional<MetronomePreset> parsePreset(const QString& text);
// The stored list in order, without the entries that do not read.
QList<MetronomePreset> parsePresets(const QStringList& texts);
// The stored form: one compact JSON text per preset, in order.
QStringList presetTexts(const QList<MetronomePreset>& presets);

// Saving under a name replaces the preset of that exact name and moves it to the end.
void savePreset(QList<MetronomePreset>& presets, MetronomePreset preset);

// The presets under "metronome.presets"; none when it is missing or not a list of texts.
QList<MetronomePreset> loadPresets(const Preferences& prefs);
// Writes the list without waiting; a failed write is not reported.
void persistPresets(Preferences& prefs, const QList<MetronomePreset>& presets);
