#include "features/metronome/click_track.h"

#include "click_synthesis.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Half away from zero, as std::llround does.
qint64 roundHalfAway(double v) { return std::llround(v); }

std::vector<double> layerSamples(const pitchwell::ClickLayer& layer)
{
    using pitchwell::ClickWave;
    if (layer.wave == ClickWave::None)
        return {};
    const auto frames = static_cast<std::size_t>(std::max<qint64>(roundHalfAway(layer.lengthMs * kClickTrackRate / 1000.0), 0));
    std::vector<double> out(frames);
    std::uint32_t noise = 7;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kClickTrackRate;
        const double envelope = std::exp(-t * layer.decayPerSecond);
        double wave = 0.0;
        if (layer.wave == ClickWave::Noise) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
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
    const std::size_t k = std::min<std::size_t>(frames, 64);
    for (std::size_t j = 0; j < k; ++j)
        out[frames - 1 - j] *= static_cast<double>(j) / static_cast<double>(k);
    return out;
}

void putTag(char* at, const char* tag) { std::copy(tag, tag + 4, at); }

} // namespace

std::vector<double> clickSamples(int sound, bool accent)
{
    const pitchwell::ClickRecipe recipe = pitchwell::clickRecipe(sound, accent);
    std::vector<double> sum = layerSamples(recipe.first);
    const std::vector<double> second = layerSamples(recipe.second);
    const std::size_t shared = std::min(sum.size(), second.size());
    for (std::size_t i = 0; i < shared; ++i)
        sum[i] += second[i];
    return sum;
}

QByteArray encodeWav16Pcm(std::span<const std::int16_t> samples)
{
    const auto dataBytes = static_cast<quint32>(samples.size() * 2);
    QByteArray out(44 + static_cast<qsizetype>(dataBytes), '\0');
    char* p = out.data();
    putTag(p, "RIFF");
    qToLittleEndian<quint32>(dataBytes + 36, p + 4);
    putTag(p + 8, "WAVE");
    putTag(p + 12, "fmt ");
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(1, p + 22);
    qToLittleEndian<quint32>(kClickTrackRate, p + 24);
    qToLittleEndian<quint32>(kClickTrackRate * 2, p + 28);
    qToLittleEndian<quint16>(2, p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    putTag(p + 36, "data");
    qToLittleEndian<quint32>(dataBytes, p + 40);
    for (std::size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(samples[i], p + 44 + 2 * i);
    return out;
}

QByteArray clickTrackWav(int bpm, qint64 lengthMs)
{
    const auto frames = static_cast<std::size_t>(std::max<qint64>(roundHalfAway(static_cast<double>(lengthMs) * kClickTrackRate / 1000.0), 0));
    std::vector<std::int16_t> track(frames, 0);
    if (bpm >= 1) {
        const std::vector<double> normal = clickSamples(0, false);
        const std::vector<double> accent = clickSamples(0, true);
        const double beatFrames = 2'646'000.0 / bpm;
        for (qint64 beat = 0;; ++beat) {
            const qint64 start = roundHalfAway(beatFrames * static_cast<double>(beat));
            if (start >= static_cast<qint64>(frames))
                break;
            const std::vector<double>& click = beat % 4 == 0 ? accent : normal;
            const std::size_t end = std::min(frames, static_cast<std::size_t>(start) + click.size());
            for (std::size_t f = static_cast<std::size_t>(start); f < end; ++f) {
                const qint64 add = roundHalfAway(click[f - static_cast<std::size_t>(start)] * 0.8 * 32767.0);
                track[f] = static_cast<std::int16_t>(std::clamp<qint64>(track[f] + add, -32768, 32767));
            }
        }
    }
    return encodeWav16Pcm(track);
}
