/*
 * Carries the metronome page's settings to the engine and to presets, turns their values into
 * display text, and derives a tempo from taps. engineConfig() copies the settings into an engine
 * configuration, translating beat levels and neutralising options that are off, while toPreset()
 * and apply() move the same fields out and back. The metronome_text functions are pure, so they
 * can be called in any order. TapTempo is the stateful part: each tap's result depends on the
 * recent taps it still holds.
 */
#include "features/metronome/screens/metronome_settings.h"

#include <algorithm>
#include <cmath>
#include <vector>

MetronomeEngineConfig MetronomeSettings::engineConfig() const
{
    MetronomeEngineConfig c;
    c.bpm = bpm;
    c.beatsPerBar = beats;
    c.subdivision = sub;
    // Groups in threes only when both hold: den is 8 and dotted is set. dotted defaults to true,
    // so in x/4 it has no effect and the group stays 1.
    c.pulseGroup = den == 8 && dotted ? 3 : 1;
    c.intervalMultiplier = 1;
    // Sub 1 and 3 send 0.5, while 2 and 4 send the stored swing. The stored value is left alone,
    // so it takes effect again once an even subdivision is chosen.
    c.swing = sub % 2 == 1 ? 0.5 : swing;
    c.masterGain = 0.9;
    c.accentGain = 0.9;
    c.beatGain = 0.8;
    c.softGain = 0.55;
    c.soundIndex = soundIndex(sound);
    c.countInBars = countIn;
    // Zero bars stand for "off" here; gapPlay and gapMute keep their numbers for the next time the
    // trainer is switched on.
    c.gapPlayBars = gapOn ? gapPlay : 0;
    c.gapMuteBars = gapOn ? gapMute : 0;
    c.randomMuteProbability = randomMute;
    c.randomSeed = 0;
    c.polyCount = poly;
    c.polySound = 5;
    c.polyGain = 0.8;
    c.ramp = trainerOn ? MetronomeRamp::ladder : MetronomeRamp::off;
    c.rampTargetBpm = trainerTarget;
    c.rampStepBpm = trainerStep;
    c.rampEveryBars = trainerBars;
    c.beatLevels.clear();
    // Level 0 stays 0, 2 becomes 4 and any other value becomes 2, so the default {2, 1, 1, 1} is
    // sent as {4, 2, 2, 2}.
    for (int level : levels)
        c.beatLevels.append(level == 0 ? 0 : level == 2 ? 4 : 2);
    return c;
}

MetronomePreset MetronomeSettings::toPreset(const QString& name) const
{
    MetronomePreset p;
    p.name = name;
    p.bpm = bpm;
    p.beats = beats;
    p.sub = sub;
    p.den = den;
    p.dotted = dotted;
    p.levels = levels;
    p.sound = clickSoundName(sound);
    p.swing = swing;
    p.countIn = countIn;
    p.poly = poly;
    p.randomMute = randomMute;
    p.trainerOn = trainerOn;
    p.trainerTarget = trainerTarget;
    p.trainerStep = trainerStep;
    p.trainerBars = trainerBars;
    p.gapOn = gapOn;
    p.gapPlay = gapPlay;
    p.gapMute = gapMute;
    return p;
}

void MetronomeSettings::apply(const MetronomePreset& preset)
{
    // Read every field from the bounded copy p, not from preset, or unbounded values would reach
    // the settings.
    const MetronomePreset p = preset.boundedForApply();
    bpm = p.bpm;
    beats = p.beats;
    den = p.den;
    dotted = p.dotted;
    sub = p.sub;
    levels = p.levelsOrDefault();
    sound = p.clickSound();
    swing = p.swing;
    countIn = p.countIn;
    poly = p.poly;
    randomMute = p.randomMute;
    trainerOn = p.trainerOn;
    trainerTarget = p.trainerTarget;
    trainerStep = p.trainerStep;
    trainerBars = p.trainerBars;
    gapOn = p.gapOn;
    gapPlay = p.gapPlay;
    gapMute = p.gapMute;
}

namespace metronome_text {

double steppedBpm(double bpm)
{
    // NaN fails every comparison, so clamp would hand it straight back.
    if (std::isnan(bpm))
        return 10.0;
    // 89.46 becomes 894.6, rounds to 895 and gives 89.5.
    return std::clamp(std::round(bpm * 10.0) / 10.0, 10.0, 400.0);
}

QString bpmText(double bpm)
{
    // Rounding comes before the whole-number test, so 119.96 reads "120" and not "120.0".
    const double tenths = std::round(bpm * 10.0) / 10.0;
    return tenths == std::floor(tenths) ? QString::number(qint64(tenths)) : QString::number(tenths, 'f', 1);
}

QString tempoName(double bpm)
{
    const struct {
        double below;
        const char* name;
    } marks[] = {{60, "Largo"}, {66, "Larghetto"}, {76, "Adagio"}, {108, "Andante"}, {120, "Moderato"},
        {156, "Allegro"}, {176, "Vivace"}, {200, "Presto"}};
    // The first mark above the tempo wins, so the table must stay in ascending order. Each bound
    // is exclusive: 60 is already "Larghetto", and 200 falls through to "Prestissimo".
    for (const auto& m : marks)
        if (bpm < m.below)
            return QString::fromLatin1(m.name);
    return QStringLiteral("Prestissimo");
}

std::optional<double> parseTypedBpm(QString text)
{
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || std::isnan(value))
        return std::nullopt;
    return value;
}

QString bars(int n) { return QString::number(n) + (n == 1 ? QStringLiteral(" bar") : QStringLiteral(" bars")); }

QString subdivisionValue(int sub)
{
    switch (sub) {
    case 2: return QStringLiteral("♫");
    case 3: return QStringLiteral("♩₃");
    case 4: return QStringLiteral("♬♬");
    default: return QStringLiteral("♩");
    }
}

QString swingValue(double swing)
{
    if (swing <= 0.51)
        return QStringLiteral("Off");
    return swing < 0.62 ? QStringLiteral("Light") : QStringLiteral("Classic");
}

QString countInValue(int countIn) { return countIn == 0 ? QStringLiteral("Off") : bars(countIn); }

QString polyValue(int poly, int beats)
{
    return poly == 0 ? QStringLiteral("Off") : QString::number(poly) + QLatin1Char(':') + QString::number(beats);
}

QString randomMuteValue(double probability)
{
    return probability == 0.0 ? QStringLiteral("Off") : QString::number(std::lround(probability * 100)) + QLatin1Char('%');
}

QString tempoTrainerSubtitle(int step, int barsEvery, int target)
{
    return QStringLiteral("+") + QString::number(step) + QStringLiteral(" BPM every ") + bars(barsEvery)
        + QStringLiteral(", up to ") + QString::number(target);
}

QString gapTrainerSubtitle(int play, int mute)
{
    return QStringLiteral("Play ") + bars(play) + QStringLiteral(", then ") + QString::number(mute)
        + QStringLiteral(" silent — hold the tempo yourself.");
}

} // namespace metronome_text

std::optional<double> TapTempo::tap(qint64 nowMs)
{
    // Tested before the new tap is stored, so a tap after a long pause becomes the first of its
    // series and gives no tempo yet.
    if (!m_taps.empty() && nowMs - m_taps.back() > 2000)
        m_taps.clear();
    m_taps.push_back(nowMs);
    if (m_taps.size() > 6)
        m_taps.pop_front();
    if (m_taps.size() < 2)
        return std::nullopt;
    std::vector<double> intervals;
    for (std::size_t i = 1; i < m_taps.size(); ++i) {
        const double d = double(m_taps[i] - m_taps[i - 1]);
        if (d >= 150)
            intervals.push_back(d);
    }
    if (intervals.empty())
        return std::nullopt;
    std::sort(intervals.begin(), intervals.end());
    // With an even count this is the upper of the two middle values.
    const double median = intervals[intervals.size() / 2];
    double sum = 0;
    int count = 0;
    // The median always passes its own test, so count is at least 1. Intervals 500, 510 and 900
    // have median 510 and limit 178.5: 900 drops out, the mean is 505 and the tempo about 118.8.
    for (double d : intervals)
        if (std::abs(d - median) < 0.35 * median) {
            sum += d;
            ++count;
        }
    const double interval = sum / count;
    if (interval <= 0)
        return std::nullopt;
    return 60000.0 / interval;
}
