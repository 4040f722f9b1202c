/*
 * Builds drum loops, bass lines and chord pads from sines and seeded noise, adding each sound into
 * a mono buffer of doubles whose length is worked out in whole bars. The drumLoopSamples,
 * bassLineSamples and padSamples functions return such buffers, and the render functions pass them
 * to encode, which limits the peak and packs a WAV. Tempo goes through beatSamples and bar lengths
 * through roundHalfAway, so a four-beat bar has the same sample count in drums, bass and pad.
 * renderLoopPreview relies on this when it adds the parts sample by sample.
 */
#include "features/practice/dsp/instrument_synth.h"

#include "core/audio/wav_format.h"
#include "core/audio/audio_units.h"
#include "core/audio/parallel_for.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <random>

namespace {

constexpr double kRate = kEngineRate;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Noise n uniform in -1..1; a fresh generator per sound so every sound is the same in every job.
class Noise
{
public:
    explicit Noise(unsigned seed) : m_gen(seed) {}
    // The generator gives 0 to 2^32 - 1, so the result can be -1 but stays below 1. The C++
    // standard fixes the mt19937 sequence for a seed, whereas its distributions may differ between
    // libraries.
    double next() { return static_cast<double>(m_gen()) / 4294967296.0 * 2.0 - 1.0; }

private:
    std::mt19937 m_gen;
};

// The last min(96, length) samples ramp down to 0 at the very last one.
void fade(std::vector<double>& samples)
{
    const std::size_t m = std::min<std::size_t>(96, samples.size());
    for (std::size_t k = 0; k < m; ++k)
        samples[samples.size() - 1 - k] *= static_cast<double>(k) / static_cast<double>(m);
}

std::vector<double> makeKick()
{
    std::vector<double> s(9'702);
    double phase = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The pitch drops from 110 Hz towards 44 Hz. Summing the phase step by step makes the wave
        // follow the changing frequency; multiplying that frequency by t would give a different
        // pitch curve.
        phase += kTwoPi * (44.0 + 66.0 * std::exp(-38.0 * t)) / kRate;
        s[i] = std::sin(phase) * 0.85 * std::exp(-16.0 * t);
    }
    Noise noise(3);
    for (std::size_t j = 0; j < 110; ++j) {
        const double jd = static_cast<double>(j);
        s[j] += 0.14 * std::min(jd / 44.0, 1.0) * std::exp(-jd / 11.025) * noise.next();
    }
    fade(s);
    return s;
}

std::vector<double> makeSnare(double level)
{
    std::vector<double> s(8'379);
    Noise noise(11);
    double previous = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double n = noise.next();
        // The difference of neighbouring noise values favours high frequencies; the 185 Hz sine
        // under it decays faster. The fixed seed makes the ghost snare the same waveform at a
        // lower level.
        s[i] = (0.7 * (n - previous) * std::exp(-24.0 * t) + 0.5 * std::sin(kTwoPi * 185.0 * t) * std::exp(-34.0 * t))
               * level;
        previous = n;
    }
    fade(s);
    return s;
}

std::vector<double> makeHat(std::size_t length, double level, double decay)
{
    std::vector<double> s(length);
    Noise noise(19);
    double previous = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double n = noise.next();
        s[i] = level * (n - previous) * std::exp(-decay * t);
        previous = n;
    }
    fade(s);
    return s;
}

// Made once per job and reused for every hit.
struct DrumKit {
    std::vector<double> kick = makeKick();
    std::vector<double> snare = makeSnare(0.8);
    std::vector<double> ghostSnare = makeSnare(0.28);
    std::vector<double> closedHat = makeHat(44'100 * 45 / 1'000, 0.34, 68.0);
    std::vector<double> openHat = makeHat(11'466, 0.3, 11.0);
};

// NaN counts as 0, so no setting can reach an undefined conversion.
double clampUnit(double v) { return v > 0.0 ? std::min(v, 1.0) : 0.0; }

// The upper bound also limits memory: 64 bars of four beats at 30 bpm are 22,579,200 samples,
// about 180 MB as doubles.
int clampBars(int bars) { return std::clamp(bars, 1, 64); }

std::vector<std::uint8_t> encode(const std::vector<double>& samples)
{
    double peak = 0.0;
    for (double s : samples)
        peak = std::max(peak, std::abs(s));
    // Turns the whole sound down when its peak is above 0.891, about 1 dB under full scale, and
    // never up: a peak of 1.782 gives a scale of 0.5, a peak of 0.4 stays. Silence takes the 1.0
    // branch, so there is no division by zero.
    const double scale = peak > 0.891 ? 0.891 / peak : 1.0;
    std::vector<std::int16_t> pcm(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        pcm[i] = toSample16(samples[i] * scale * 32'767.0);
    return buildWav(kEngineRate, 1, std::span<const std::int16_t>(pcm));
}

double keyFrequency(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

struct RootName {
    std::string_view name;
    int pitchClass;
};
constexpr std::array<RootName, 19> kRoots{{{"C", 0},  {"C#", 1}, {"Db", 1},  {"D", 2},  {"D#", 3},
                                           {"Eb", 3}, {"E", 4},  {"E#", 5},  {"F", 5},  {"F#", 6},
                                           {"Gb", 6}, {"G", 7},  {"G#", 8},  {"Ab", 8}, {"A", 9},
                                           {"A#", 10}, {"Bb", 10}, {"B", 11}, {"Cb", 11}}};

// The root as typed: an upper-case A..G and, greedily, one "#" or "b".
std::string_view rootText(std::string_view chord)
{
    if (chord.empty() || chord[0] < 'A' || chord[0] > 'G')
        return {};
    if (chord.size() > 1 && (chord[1] == '#' || chord[1] == 'b'))
        return chord.substr(0, 2);
    return chord.substr(0, 1);
}

struct BassChord {
    int root;
    bool minor;
};

// Chords without a recognised root are dropped rather than played as rests, so C, ?, G cycles as
// C, G, C, G over four bars.
std::vector<BassChord> playableChords(const std::vector<std::string>& chords)
{
    std::vector<BassChord> out;
    for (const std::string& c : chords) {
        if (const auto pc = bassRootPitchClass(c))
            out.push_back({*pc, isMinorChord(c)});
    }
    return out;
}

// The last bar, from `from` to the end, ramps linearly towards silence.
void fadeLastBar(std::vector<double>& buf, std::int64_t from, std::int64_t bar)
{
    // The factor is 1 at from and would reach 0 at from + bar; beyond that it turns negative, so a
    // longer buffer must be cut afterwards, as drumLoopSamples does.
    for (std::int64_t p = std::max<std::int64_t>(from, 0); p < static_cast<std::int64_t>(buf.size()); ++p)
        buf[static_cast<std::size_t>(p)] *= 1.0 - static_cast<double>(p - from) / static_cast<double>(bar);
}

void addBassNote(std::vector<double>& buf, int key, std::int64_t start, std::int64_t slot, double gain = 1.0)
{
    const std::int64_t length = roundHalfAway(static_cast<double>(slot) * 0.92);
    const std::int64_t release = std::min<std::int64_t>(length / 4, 441);
    const double f = keyFrequency(key);
    const auto size = static_cast<std::int64_t>(buf.size());
    for (std::int64_t i = 0; i < length && start + i < size; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double env = std::min(static_cast<double>(i) / 352.8, 1.0) * std::exp(-1.2 * t);
        // Linear release over at most 441 samples, 10 ms. For a length under 4 release is 0, but
        // then no i satisfies this test and the division is not reached.
        if (i > length - release)
            env *= static_cast<double>(length - i) / static_cast<double>(release);
        buf[static_cast<std::size_t>(start + i)] +=
            env * gain * (0.55 * std::sin(kTwoPi * f * t) + 0.18 * std::sin(2.0 * kTwoPi * f * t));
    }
}

void addPadVoice(std::vector<double>& buf, int pitchClass, double gain, std::int64_t start, std::int64_t bar)
{
    // Folds the pitch class into 0..11, negative values included, so the voices stay between C at
    // 261.6 Hz and B at 493.9 Hz. The fifth of G is 7 + 7 = 14, folded to 2, a D at 293.7 Hz.
    const double f = 440.0 * std::pow(2.0, (((pitchClass % 12) + 12) % 12 - 9) / 12.0);
    const double lo = kTwoPi * 0.9985 * f;
    const double hi = kTwoPi * 1.0015 * f;
    const auto size = static_cast<std::int64_t>(buf.size());
    for (std::int64_t i = 0; i < bar && start + i < size; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double env = 1.0;
        // The 0.18 s release and the 0.22 s attack cannot overlap: together they are 17,640
        // samples, and the shortest bar, at 300 bpm, has 35,280.
        if (i > bar - 7'938)
            env = static_cast<double>(bar - i) / 7'938.0;
        else if (i < 9'702)
            env = static_cast<double>(i) / 9'702.0;
        buf[static_cast<std::size_t>(start + i)] += env * gain * (std::sin(lo * t) + std::sin(hi * t));
    }
}

void addPart(std::vector<double>& mix, const std::vector<double>& part, double gain)
{
    const std::size_t n = std::min(mix.size(), part.size());
    for (std::size_t i = 0; i < n; ++i)
        mix[i] += part[i] * gain;
}

} // namespace

int clampBpm(int bpm) { return std::clamp(bpm, 30, 300); }

// 60 seconds at 44,100 samples: 120 bpm gives 22,050. The value stays unrounded so that a bar can
// be rounded once, after multiplying by its beats.
double beatSamples(int bpm) { return 2'646'000.0 / clampBpm(bpm); }

std::int64_t roundHalfAway(double value) { return static_cast<std::int64_t>(std::round(value)); }

// Semitones above the chord root for a lane; the fifth, 7, is lane 3 in both tables, and a lane
// outside 0..5 takes the nearest end.
int laneInterval(bool minor, int lane)
{
    static constexpr std::array<int, 6> kMajor{0, 2, 4, 7, 9, 12};
    static constexpr std::array<int, 6> kMinor{0, 3, 5, 7, 10, 12};
    return (minor ? kMinor : kMajor)[static_cast<std::size_t>(std::clamp(lane, 0, 5))];
}

std::string_view trimAscii(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::optional<int> bassRootPitchClass(std::string_view chord)
{
    const std::string_view root = rootText(trimAscii(chord));
    if (root.empty())
        return std::nullopt;
    // Exact match of the root alone; what follows it is ignored, so F#m7 gives 6. A spelling that
    // is not in the table, such as Fb, gives no value.
    for (const RootName& r : kRoots) {
        if (r.name == root)
            return r.pitchClass;
    }
    return std::nullopt;
}

bool isMinorChord(std::string_view chord)
{
    const std::string_view t = trimAscii(chord);
    const std::string_view quality = t.substr(rootText(t).size());
    // Cm7 is minor; Cmaj7 is excluded by the second test and CM7 by the case of its letter.
    return quality.starts_with('m') && !quality.starts_with("maj");
}

std::vector<double> drumLoopSamples(const DrumLoopJob& job)
{
    const DrumStyle style = drumStyleAt(job.style);
    const DrumPattern& pattern = patternFor(style);
    const bool custom = job.drumBars.has_value();
    const int beats = custom ? 4 : beatsPerBar(style);
    const int steps = custom ? 16 : pattern.steps;
    const double stepsPerBeat = static_cast<double>(steps / beats);
    const double beat = beatSamples(job.bpm);
    // Rounded once and then multiplied by the bar number, so rounding errors do not add up from
    // bar to bar. At 130 bpm 81,415.4 becomes 81,415.
    const std::int64_t bar = roundHalfAway(beat * beats);
    const int bars = clampBars(job.bars);
    const int intro = std::clamp(job.introBars, 0, 2);
    const std::int64_t total = bar * (intro + bars + (job.ending == kEndingHit ? 1 : 0));
    const bool loop = intro == 0 && job.ending == kEndingNone;
    const double swing = clampUnit(job.swing);

    // A loop has exactly total samples, because its tails wrap round. Otherwise half a second is
    // added for sounds that ring past the end, and it is cut off again before returning.
    std::vector<double> buf(static_cast<std::size_t>(loop ? total : total + 22'050));
    const DrumKit kit;

    const auto place = [&](const std::vector<double>& sound, double x, int barNumber, double gain) {
        // Swing delays off-beat steps before the position is worked out: a pattern swing of 0.25
        // moves step 2 to 2.5, and in a custom grid a swing of 1 moves step 1 to 1.6. x is a copy,
        // so the shift affects just this hit.
        if (!custom && pattern.swing > 0.0 && std::fmod(x, 4.0) == 2.0)
            x += 2.0 * pattern.swing;
        else if (custom && std::fmod(x, 2.0) == 1.0)
            x += 0.6 * swing;
        const std::int64_t at = barNumber * bar + roundHalfAway(x / stepsPerBeat * beat);
        const auto size = static_cast<std::int64_t>(buf.size());
        for (std::size_t j = 0; j < sound.size(); ++j) {
            std::int64_t pos = at + static_cast<std::int64_t>(j);
            // The tail of a late hit is added to the start, so the sound carries on when the loop
            // repeats.
            if (loop)
                pos %= total;
            else if (pos >= size)
                break;
            buf[static_cast<std::size_t>(pos)] += gain * sound[j];
        }
    };

    for (int b = 0; b < intro; ++b) {
        for (int j = 0; j < 2 * beats; ++j)
            place(kit.closedHat, j * stepsPerBeat / 2.0, b, j % 2 == 1 ? 0.6 : 1.0);
    }

    // An empty list would make the modulo below divide by zero, so it takes the pattern branch.
    const bool useBars = custom && !job.drumBars->empty();
    for (int i = 0; i < bars; ++i) {
        const int barNumber = intro + i;
        if (useBars) {
            const DrumBar& d = (*job.drumBars)[static_cast<std::size_t>(i) % job.drumBars->size()];
            for (std::size_t k = 0; k < 16; ++k) {
                const double x = static_cast<double>(k);
                if (d.kick[k] > 0)
                    place(kit.kick, x, barNumber, d.kick[k] == 1 ? 0.55 : 1.0);
                if (d.snare[k] >= 2)
                    place(kit.snare, x, barNumber, 1.0);
                else if (d.snare[k] == 1)
                    place(kit.ghostSnare, x, barNumber, 1.0);
                if (d.closedHat[k] > 0)
                    place(kit.closedHat, x, barNumber, d.closedHat[k] == 1 ? 0.6 : 0.95);
                if (d.openHat[k] > 0)
                    place(kit.openHat, x, barNumber, d.openHat[k] == 1 ? 0.7 : 1.0);
            }
        } else {
            for (int k = 0; k < pattern.steps; ++k) {
                const double x = k;
                if (hasStep(pattern.kick, k))
                    place(kit.kick, x, barNumber, 1.0);
                if (hasStep(pattern.snare, k))
                    place(kit.snare, x, barNumber, 1.0);
                if (hasStep(pattern.ghostSnare, k))
                    place(kit.ghostSnare, x, barNumber, 1.0);
                if (hasStep(pattern.closedHat, k))
                    place(kit.closedHat, x, barNumber, k % static_cast<int>(stepsPerBeat) == 0 ? 1.0 : 0.7);
                if (hasStep(pattern.openHat, k))
                    place(kit.openHat, x, barNumber, 1.0);
            }
        }
    }

    if (job.ending == kEndingHit) {
        place(kit.kick, 0.0, intro + bars, 1.0);
        place(kit.openHat, 0.0, intro + bars, 1.2);
    }

    // A loop is returned without the fade, as a dip at the end would be heard at each repeat.
    if (loop)
        return buf;
    if (job.ending == kEndingFade)
        fadeLastBar(buf, bar * (intro + bars - 1), bar);
    // Cutting comes before fade, so the short ramp falls on the real last samples; it also removes
    // what fadeLastBar scaled by a negative factor.
    buf.resize(static_cast<std::size_t>(total));
    fade(buf);
    return buf;
}

std::vector<double> bassLineSamples(const BassLineJob& job)
{
    const double beat = beatSamples(job.bpm);
    const std::int64_t bar = roundHalfAway(4.0 * beat);
    // Whole samples per beat, rounded apart from bar: at 130 bpm n is 20,354 and 4 * n is 81,416
    // against a bar of 81,415. Notes are placed from the start of each bar, so the difference does
    // not build up.
    const std::int64_t n = roundHalfAway(beat);
    const std::int64_t half = n / 2;
    const int bars = clampBars(job.bars);
    std::vector<double> buf(static_cast<std::size_t>(bar * (bars + (job.ending == kEndingHit ? 1 : 0))));

    const std::vector<BassChord> chords = playableChords(job.chords);
    // Without a playable chord the result is silence of the full length; past this point the
    // modulo and front() can count on at least one chord.
    if (chords.empty())
        return buf;
    const BassStyle style = bassStyleAt(job.style);

    for (int k = 0; k < bars; ++k) {
        const std::int64_t s = bar * k;
        const BassChord& chord = chords[static_cast<std::size_t>(k) % chords.size()];
        const int R = chord.root + 36;
        // The fifth is folded back into keys 36..47, so it can lie below the root: G has R = 43
        // and F = 38.
        const int F = (chord.root + 7) % 12 + 36;
        // Lanes replace the style altogether; slots past the eighth are ignored and an empty slot
        // is a rest.
        if (job.lanes) {
            const std::size_t slots = std::min<std::size_t>(8, job.lanes->size());
            for (std::size_t j = 0; j < slots; ++j) {
                const std::optional<int>& entry = (*job.lanes)[j];
                if (!entry)
                    continue;
                const auto ji = static_cast<std::int64_t>(j);
                // Multiplying before halving avoids losing half samples: at 110 bpm n is 24,055,
                // so slot 2 starts at 24,055, where 2 * half gives 24,054.
                addBassNote(buf, R + laneInterval(chord.minor, *entry), s + n * ji / 2, half, j % 2 == 1 ? 0.85 : 1.0);
            }
            continue;
        }
        switch (style) {
        case BassStyle::rootFifth:
            addBassNote(buf, R, s, 2 * n);
            addBassNote(buf, F, s + 2 * n, 2 * n);
            break;
        case BassStyle::longNotes:
            addBassNote(buf, R, s, bar);
            break;
        case BassStyle::eighths:
            for (std::int64_t j = 0; j < 8; ++j)
                addBassNote(buf, R, s + n * j / 2, half, j % 2 == 1 ? 0.8 : 1.0);
            break;
        case BassStyle::groove: {
            const std::int64_t dotted = roundHalfAway(1.5 * static_cast<double>(n));
            addBassNote(buf, R, s, dotted);
            addBassNote(buf, R + 12, s + dotted, half, 0.85);
            addBassNote(buf, F, s + 2 * n, n + half);
            addBassNote(buf, R, s + roundHalfAway(3.5 * static_cast<double>(n)), half, 0.9);
            break;
        }
        }
    }

    if (job.ending == kEndingHit)
        addBassNote(buf, chords.front().root + 36, bar * bars, bar);
    else if (job.ending == kEndingFade)
        fadeLastBar(buf, bar * (bars - 1), bar);
    return buf;
}

std::vector<double> padSamples(const BassLineJob& job)
{
    const std::int64_t bar = roundHalfAway(4.0 * beatSamples(job.bpm));
    const int bars = clampBars(job.bars);
    const int barsWithEnding = bars + (job.ending == kEndingHit ? 1 : 0);
    std::vector<double> buf(static_cast<std::size_t>(bar * barsWithEnding));

    const std::vector<BassChord> chords = playableChords(job.chords);
    if (chords.empty())
        return buf;
    for (int i = 0; i < barsWithEnding; ++i) {
        // The added ending bar repeats the first chord, not the next one in turn.
        const BassChord& chord = i < bars ? chords[static_cast<std::size_t>(i) % chords.size()] : chords.front();
        const std::int64_t start = bar * i;
        // Three voices of two sines each add up to 0.58 at most, below the 0.891 limit in encode,
        // so a pad alone is not scaled down. Sevenths and other additions are not played.
        addPadVoice(buf, chord.root, 0.11, start, bar);
        addPadVoice(buf, chord.root + (chord.minor ? 3 : 4), 0.09, start, bar);
        addPadVoice(buf, chord.root + 7, 0.09, start, bar);
    }
    if (job.ending == kEndingFade)
        fadeLastBar(buf, bar * (bars - 1), bar);
    return buf;
}

std::vector<std::uint8_t> renderDrumLoop(const DrumLoopJob& job) { return encode(drumLoopSamples(job)); }

std::vector<std::uint8_t> renderBassLine(const BassLineJob& job) { return encode(bassLineSamples(job)); }

std::vector<std::uint8_t> renderChordPad(const BassLineJob& job) { return encode(padSamples(job)); }

std::vector<std::uint8_t> renderLoopPreview(const LoopPreviewJob& job)
{
    const std::int64_t length = roundHalfAway(4.0 * beatSamples(job.bpm)) * clampBars(job.bars);
    struct Part {
        std::function<std::vector<double>()> render;
        double gain;
    };
    std::vector<Part> parts;
    if (job.drumStyle) {
        // No intro and no ending puts drumLoopSamples in loop mode. The closure below holds its
        // own copy of the job, so it can run later on another thread.
        const DrumLoopJob drums{.style = *job.drumStyle,
                                .bpm = job.bpm,
                                .bars = job.bars,
                                .drumBars = job.drumBars,
                                .swing = job.swing,
                                .introBars = 0,
                                .ending = kEndingNone};
        parts.push_back({[drums] { return drumLoopSamples(drums); }, job.drumVol});
    }
    if (!job.bassChords.empty()) {
        const BassLineJob bass{.chords = job.bassChords,
                               .bpm = job.bpm,
                               .bars = job.bars,
                               .style = job.bassStyle,
                               .lanes = job.lanes,
                               .ending = kEndingNone};
        parts.push_back({[bass] { return bassLineSamples(bass); }, job.bassVol});
    }
    if (!job.padChords.empty()) {
        const BassLineJob pad{.chords = job.padChords, .bpm = job.bpm, .bars = job.bars, .style = 0, .lanes = std::nullopt, .ending = kEndingNone};
        parts.push_back({[pad] { return padSamples(pad); }, job.padVol});
    }

    std::vector<double> mix(static_cast<std::size_t>(length));
    // The parts are independent, so a preview of up to some 95 seconds renders them on a core each
    // (at most four buffers of 32 MB) and adds them in their usual order; a longer one renders one
    // part at a time, so it holds at most two buffers.
    constexpr std::int64_t kPartsTogetherUpTo = std::int64_t{1} << 22;
    if (length <= kPartsTogetherUpTo) {
        std::vector<std::vector<double>> rendered(parts.size());
        // Each call writes just its own slot, so no lock is needed; adding afterwards in a fixed
        // order gives the same sums as the serial branch.
        parallelFor(parts.size(), parts.size(), [&](std::size_t i) { rendered[i] = parts[i].render(); });
        for (std::size_t i = 0; i < parts.size(); ++i)
            addPart(mix, rendered[i], parts[i].gain);
    } else {
        for (const Part& part : parts)
            addPart(mix, part.render(), part.gain);
    }
    // Scaling happens on the finished sum, so the balance between the parts is kept.
    return encode(mix);
}
