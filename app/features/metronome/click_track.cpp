/*
 * Synthesises short clicks from recipes and places them in time to make WAV data with one 16-bit
 * sample per frame. barLoopWav lists its clicks, mixes them as doubles and rounds each frame once,
 * while clickTrackWav adds rounded clicks to a 16-bit buffer that saturates. Both split the frames
 * into ranges that are rendered in parallel. A range writes only its own frames and merely reads
 * the shared clicks, so no locking is needed, and a click that crosses a border is rendered
 * piecewise by both sides.
 */
#include "features/metronome/click_track.h"

#include "click_synthesis.h"
#include "core/audio/parallel_for.h"
#include "core/audio/wav_format.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// Half away from zero, as std::llround does.
qint64 roundHalfAway(double v) { return std::llround(v); }

// Each frame is the wave times the amplitude times a decay that starts at 1. A negative length
// counts as 0 frames, which gives an empty result like a layer without a wave.
std::vector<double> layerSamples(const pitchwell::ClickLayer& layer)
{
    using pitchwell::ClickWave;
    if (layer.wave == ClickWave::None)
        return {};
    const auto frames = static_cast<std::size_t>(std::max<qint64>(roundHalfAway(layer.lengthMs * kClickTrackRate / 1000.0), 0));
    std::vector<double> out(frames);
    // The fixed seed makes the noise the same on every call. It must not be 0, because the shifts
    // and XORs below would then yield 0 for ever.
    std::uint32_t noise = 7;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kClickTrackRate;
        const double envelope = std::exp(-t * layer.decayPerSecond);
        double wave = 0.0;
        if (layer.wave == ClickWave::Noise) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // Maps the 32-bit value to the range from -1 up to, but not including, 1.
            wave = 2.0 * (static_cast<double>(noise) / 4294967296.0) - 1.0;
        } else {
            const double s = std::sin(2.0 * std::numbers::pi * layer.frequencyHz * t);
            if (layer.wave == ClickWave::Sine)
                wave = s;
            else if (layer.wave == ClickWave::Triangle)
                wave = std::asin(s) * 2.0 / std::numbers::pi;
            else
                wave = s >= 0.0 ? 1.0 : -1.0;
        }
        out[i] = envelope * layer.amplitude * wave;
    }
    // Fades the end so that the click does not stop with a jump: with 64 frames the last is
    // multiplied by 0, the one before by 1/64, and the earliest by 63/64. A shorter layer fades
    // over its whole length.
    const std::size_t k = std::min<std::size_t>(frames, 64);
    for (std::size_t j = 0; j < k; ++j)
        out[frames - 1 - j] *= static_cast<double>(j) / static_cast<double>(k);
    return out;
}

// A WAV of `frames` samples whose header is written and whose samples the caller fills in place.
QByteArray wavOfFrames(std::size_t frames)
{
    // The sample bytes hold garbage at first, so the caller has to write every frame.
    QByteArray out(static_cast<qsizetype>(kWavHeaderBytes + 2 * frames), Qt::Uninitialized);
    auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
    writeWavHeader(std::span<std::uint8_t, kWavHeaderBytes>(bytes, kWavHeaderBytes), kClickTrackRate, 1, 2 * frames);
    return out;
}

// data() copies an array that is shared, and barLoopWav calls this from several threads at once.
// The array must therefore have no second owner while it is being filled.
void putSample(QByteArray& wav, std::size_t frame, std::int16_t sample)
{
    qToLittleEndian<qint16>(sample, wav.data() + kWavHeaderBytes + 2 * frame);
}

std::int16_t wav16Sample(double v)
{
    // The second test is written as a negation so that NaN is caught too and becomes 1. The result
    // lies between -32767 and 32767.
    if (v < -1.0)
        v = -1.0;
    else if (!(v <= 1.0))
        v = 1.0;
    return static_cast<std::int16_t>(roundHalfAway(v * 32767.0));
}

// One placed click. samples points at a vector owned by barLoopWav, which has to outlive the
// mixing.
struct ClickAt {
    std::int64_t start = 0;
    const std::vector<double>* samples = nullptr;
    double gain = 1.0;
};

// Both tables are indexed by soundIndex, so their order must match that of ClickSound.
const std::array<const char*, kClickSoundCount> kSoundNames{"woodblock", "beep", "tick", "click", "cowbell", "clave"};
const std::array<const char*, kClickSoundCount> kSoundLabels{"Woodblock", "Beep", "Tick", "Click", "Cowbell", "Clave"};

} // namespace

ClickSound clickSoundAt(int index) { return static_cast<ClickSound>(std::clamp(index, 0, kClickSoundCount - 1)); }

QString clickSoundName(ClickSound sound) { return QString::fromLatin1(kSoundNames[static_cast<std::size_t>(soundIndex(sound))]); }

QString clickSoundLabel(ClickSound sound) { return QString::fromLatin1(kSoundLabels[static_cast<std::size_t>(soundIndex(sound))]); }

// The match is exact and case-sensitive: "beep" is found, the label "Beep" is not.
std::optional<ClickSound> clickSoundNamed(const QString& name)
{
    for (int i = 0; i < kClickSoundCount; ++i)
        if (name == QLatin1String(kSoundNames[static_cast<std::size_t>(i)]))
            return static_cast<ClickSound>(i);
    return std::nullopt;
}

std::vector<double> clickSamples(int sound, bool accent)
{
    const pitchwell::ClickRecipe recipe = pitchwell::clickRecipe(sound, accent);
    std::vector<double> sum = layerSamples(recipe.first);
    const std::vector<double> second = layerSamples(recipe.second);
    // The first layer decides the length of the click. The second is added only as far as the
    // first reaches.
    const std::size_t shared = std::min(sum.size(), second.size());
    for (std::size_t i = 0; i < shared; ++i)
        sum[i] += second[i];
    return sum;
}

QByteArray encodeClickWav16(std::span<const double> values)
{
    QByteArray out = wavOfFrames(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        putSample(out, i, wav16Sample(values[i]));
    return out;
}

QByteArray encodeWav16Pcm(std::span<const std::int16_t> samples)
{
    QByteArray out = wavOfFrames(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        putSample(out, i, samples[i]);
    return out;
}

QByteArray clickWav(ClickSound sound, bool accent) { return encodeClickWav16(clickSamples(soundIndex(sound), accent)); }

QByteArray barLoopWav(int beatsPerBar, int bpm, ClickSound sound, int subdivision, std::span<const int> beatLevels,
                      int playBars, int muteBars)
{
    if (beatsPerBar < 1 || bpm < 1 || subdivision < 1)
        return wavOfFrames(0);
    // 2'646'000 is the number of frames in a minute, 60 times 44100, and has to agree with
    // kClickTrackRate. Four beats at 120 bpm give 88200 frames. The bar is rounded once, so all
    // bars have the same length.
    const std::int64_t barFrames = roundHalfAway(beatsPerBar * 2'646'000.0 / bpm);
    const int sounding = std::clamp(playBars, 1, 64);
    const int silent = std::clamp(muteBars, 0, 64);
    // Silent bars only add length at the end, as the loop below places clicks in the sounding bars
    // alone.
    const auto frames = static_cast<std::size_t>(barFrames * (sounding + silent));

    const std::vector<double> normal = clickSamples(soundIndex(sound), false);
    const std::vector<double> accent = clickSamples(soundIndex(sound), true);
    const std::size_t longest = std::max(normal.size(), accent.size());
    std::vector<ClickAt> clicks;
    for (int bar = 0; bar < sounding; ++bar) {
        for (int beat = 0; beat < beatsPerBar; ++beat) {
            // Level 0 is silent, 1 normal and 2 accented. Beats beyond the given levels are
            // normal, except that the first beat is accented.
            const int level = static_cast<std::size_t>(beat) < beatLevels.size()
                ? std::clamp(beatLevels[static_cast<std::size_t>(beat)], 0, 2)
                : (beat == 0 ? 2 : 1);
            // Drops the whole beat, its subdivisions included.
            if (level == 0)
                continue;
            for (int pulse = 0; pulse < subdivision; ++pulse) {
                const double beats = static_cast<double>(pulse) / subdivision + beat;
                // Each start is computed from the start of its bar, so rounding errors do not add
                // up. At 120 bpm with three pulses a beat, pulse 1 of beat 1 falls at 4/3 of
                // 22050, frame 29400 of the bar. Only pulse 0 can be accented; the others play at
                // 0.7.
                clicks.push_back({.start = bar * barFrames + roundHalfAway(beats * 2'646'000.0 / bpm),
                                  .samples = pulse == 0 && level == 2 ? &accent : &normal,
                                  .gain = pulse == 0 ? 1.0 : 0.7});
            }
        }
    }

    // Mixed a block at a time: the longest loop the controls allow is some 76 million frames, far
    // too many to hold as doubles, while every click is short. The blocks are independent (each sums
    // its clicks in their order), so they are mixed on every core.
    constexpr std::size_t kBlock = 1 << 16;
    const std::size_t fade = std::min<std::size_t>(frames, 64);
    QByteArray out = wavOfFrames(frames);
    parallelForChunks(frames, kBlock, renderThreads(), [&](std::size_t from, std::size_t to) {
        std::vector<double> mix(to - from, 0.0);
        // Clicks start in order, so those that end before this block even at the longest length
        // are a prefix of the list.
        const auto live = std::partition_point(clicks.begin(), clicks.end(), [&](const ClickAt& click) {
            // Using each click's own length could make the test switch back and forth when a short
            // click follows a long one, and partition_point needs all true answers to come first.
            return static_cast<std::size_t>(click.start) + longest <= from;
        });
        for (auto it = live; it != clicks.end() && static_cast<std::size_t>(it->start) < to; ++it) {
            const ClickAt& click = *it;
            const auto start = static_cast<std::size_t>(click.start);
            // Cuts the click at the end of the block. The next block finds it again and carries on
            // at sample f - start.
            const std::size_t end = std::min(to, start + click.samples->size());
            for (std::size_t f = std::max(from, start); f < end; ++f)
                mix[f - from] += click.gain * (*click.samples)[f - start];
        }
        // Only the last frames fade, so the loop over the rest has no fade test per sample.
        const std::size_t fadeFrom = std::clamp(frames - fade, from, to);
        for (std::size_t f = from; f < fadeFrom; ++f)
            putSample(out, f, wav16Sample(mix[f - from]));
        for (std::size_t f = fadeFrom; f < to; ++f) {
            // Counts down to 0 at the very last frame, so the loop ends in silence.
            const std::size_t fromEnd = frames - 1 - f;
            putSample(out, f, wav16Sample(mix[f - from] * (static_cast<double>(fromEnd) / static_cast<double>(fade))));
        }
    });
    return out;
}

// Fills lengthMs with the sound at index 0. A bpm below 1 gives silence of the full length, and a
// negative length gives a WAV without samples.
QByteArray clickTrackWav(int bpm, qint64 lengthMs)
{
    const auto frames = static_cast<std::size_t>(std::max<qint64>(roundHalfAway(static_cast<double>(lengthMs) * kClickTrackRate / 1000.0), 0));
    std::vector<std::int16_t> track(frames, 0);
    if (bpm >= 1) {
        const std::vector<double> normal = clickSamples(0, false);
        const std::vector<double> accent = clickSamples(0, true);
        // Kept as a fraction, with each beat rounded from its own number, so the track does not
        // drift. At 130 bpm beat 10 starts at frame 203538, whereas ten rounded steps of 20354
        // would reach 203540.
        const double beatFrames = 2'646'000.0 / bpm;
        const auto beatStart = [&](qint64 beat) { return roundHalfAway(beatFrames * static_cast<double>(beat)); };
        const auto longest = static_cast<qint64>(std::max(normal.size(), accent.size()));
        // Stretches of the track are filled on every core; within one, the beats that reach it are
        // added in their order, as one pass over the whole track adds them.
        parallelForChunks(frames, std::size_t{1} << 16, renderThreads(), [&](std::size_t from, std::size_t to) {
            // The first beat that can still sound at from, found from an estimate a beat early.
            qint64 beat = std::max<qint64>(0, static_cast<qint64>((static_cast<double>(from) - static_cast<double>(longest)) / beatFrames) - 1);
            // Steps back while the beat still sounds at from. The beat it stops on may already be
            // over, in which case the inner loop below adds nothing for it.
            while (beat > 0 && beatStart(beat) + longest > static_cast<qint64>(from))
                --beat;
            for (;; ++beat) {
                const qint64 start = beatStart(beat);
                if (start >= static_cast<qint64>(to))
                    break;
                // Beats 0, 4, 8 and so on are accented, counted from the start of the track and
                // not of the stretch.
                const std::vector<double>& click = beat % 4 == 0 ? accent : normal;
                const std::size_t end = std::min(to, static_cast<std::size_t>(start) + click.size());
                for (std::size_t f = std::max(from, static_cast<std::size_t>(start)); f < end; ++f) {
                    const qint64 add = roundHalfAway(click[f - static_cast<std::size_t>(start)] * 0.8 * 32767.0);
                    // Overlapping clicks saturate instead of wrapping round. The clamp follows
                    // each addition, so the order of the beats can affect the result.
                    track[f] = static_cast<std::int16_t>(std::clamp<qint64>(track[f] + add, -32768, 32767));
                }
            }
        });
    }
    return encodeWav16Pcm(track);
}
