#pragma once

#include "features/metronome/click_track.h"
#include "features/metronome/metronome_engine_types.h"
#include "features/metronome/metronome_preset.h"

#include <QList>
#include <QString>

#include <deque>
#include <optional>

// Everything the metronome page plays, as the page holds it.
struct MetronomeSettings {
    double bpm = 100.0;
    int beats = 4;
    int den = 4;
    bool dotted = true;
    int sub = 1;
    QList<int> levels{2, 1, 1, 1};
    ClickSound sound = ClickSound::woodblock;
    double swing = 0.5;
    int countIn = 0;
    int poly = 0;
    double randomMute = 0.0;
    bool gapOn = false;
    int gapPlay = 4;
    int gapMute = 2;
    bool trainerOn = false;
    int trainerTarget = 160;
    int trainerStep = 4;
    int trainerBars = 4;

    // What the engine plays: levels on its own scale (0, 2, 4), straight swing for odd
    // subdivisions, the pulse of three eighths for dotted x/8 meters.
    MetronomeEngineConfig engineConfig() const;
    // As a preset under name, and back (the preset bounded as applying bounds it).
    MetronomePreset toPreset(const QString& name) const;
    void apply(const MetronomePreset& preset);
};

namespace metronome_text {

// Tenths, halves away from zero, within 10..400.
double steppedBpm(double bpm);
// "120", "89.5".
QString bpmText(double bpm);
// "Largo" … "Prestissimo".
QString tempoName(double bpm);
// A typed tempo: commas read as points; none when it does not read as a number.
std::optional<double> parseTypedBpm(QString text);
// "1 bar", "4 bars".
QString bars(int n);
QString subdivisionValue(int sub);
QString swingValue(double swing);
QString countInValue(int countIn);
QString polyValue(int poly, int beats);
QString randomMuteValue(double probability);
// "+4 BPM every 4 bars, up to 160"
QString tempoTrainerSubtitle(int step, int bars, int target);
// "Play 4 bars, then 2 silent — hold the tempo yourself."
QString gapTrainerSubtitle(int play, int mute);

} // namespace metronome_text

// Tap tempo: taps on a monotonic millisecond clock; a pause over 2 s starts a new series; at most
// six taps count; intervals under 150 ms and those 35 % away from the median are left out.
class TapTempo
{
public:
    // The tempo the taps so far give, or none.
    std::optional<double> tap(qint64 nowMs);

private:
    std::deque<qint64> m_taps;
};
