#include "features/practice/dsp/mastering.h"

#include "core/audio/wav_format.h"
#include "features/practice/dsp/audio_files.h"
#include "core/audio/audio_units.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kTruePeakCeiling = 0.891;

// Inter-sample peak by four-times Catmull-Rom oversampling of each channel.
double truePeak(std::span<const double> samples, int channels)
{
    const std::size_t ch = static_cast<std::size_t>(channels);
    const std::size_t frames = samples.size() / ch;
    if (frames == 0)
        return 0.0;
    const auto at = [&](std::size_t c, std::ptrdiff_t frame) {
        const auto f = std::clamp<std::ptrdiff_t>(frame, 0, static_cast<std::ptrdiff_t>(frames) - 1);
        return samples[static_cast<std::size_t>(f) * ch + c];
    };
    double peak = 0.0;
    for (std::size_t c = 0; c < ch; ++c) {
        for (std::size_t e = 0; e < frames; ++e) {
            const auto i = static_cast<std::ptrdiff_t>(e);
            const double p0 = at(c, i - 1), p1 = at(c, i), p2 = at(c, i + 1), p3 = at(c, i + 2);
            peak = std::max(peak, std::abs(p1));
            for (const double t : {0.25, 0.5, 0.75}) {
                const double y = 0.5
                    * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t
                       + (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
                peak = std::max(peak, std::abs(y));
            }
        }
    }
    return peak;
}

bool normalizeWavInPlace(const std::string& path, double targetRms, double maxGain)
{
    const auto bytes = readFileBytes(path);
    if (!bytes)
        return false;
    const auto wav = parseWav(*bytes);
    if (!wav)
        return false;
    const int c = std::clamp(wav->channels, 1, 2);
    const std::size_t count = wav->pcm.size() / 2;
    if (count / static_cast<std::size_t>(c) == 0)
        return false;

    std::vector<double> x(count);
    double sumSquares = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = wavSampleAt(wav->pcm, i) / 32768.0;
        sumSquares += x[i] * x[i];
    }
    const double rms = std::sqrt(sumSquares / static_cast<double>(count));
    if (rms == 0.0)
        return false;

    const double gain = std::clamp(targetRms / rms, 1.0, maxGain);
    for (double& v : x)
        v *= gain;
    limitLinkedInPlace(x, c, wav->sampleRate, kTruePeakCeiling);
    const double peak = truePeak(x, c);
    if (peak > kTruePeakCeiling)
        for (double& v : x)
            v *= kTruePeakCeiling / peak;

    TpdfDither dither;
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = toSample16(x[i] * 32767.0 + dither.next());
    writeFileBytes(path, buildWav(wav->sampleRate, wav->channels, std::span<const std::int16_t>(out)));
    return true;
}

} // namespace

void limitLinkedInPlace(std::span<double> samples, int channels, int sampleRate, double ceiling)
{
    if (channels < 1)
        return;
    const std::size_t ch = static_cast<std::size_t>(channels);
    const std::size_t frames = samples.size() / ch;
    if (frames == 0)
        return;
    const double attack = std::clamp(std::round(0.0015 * sampleRate), 1.0, 512.0);
    const double release = std::exp(-1.0 / (0.05 * sampleRate));

    std::vector<double> gains(frames);
    double g = 1.0;
    for (std::size_t f = frames; f-- > 0;) {
        double peak = 0.0;
        for (std::size_t c = 0; c < ch; ++c)
            peak = std::max(peak, std::abs(samples[f * ch + c]));
        const double needed = peak > ceiling ? ceiling / peak : 1.0;
        g = std::min(std::min(g + 1.0 / attack, needed), 1.0);
        gains[f] = g;
    }
    double follow = 1.0;
    for (std::size_t f = 0; f < frames; ++f) {
        const double stored = gains[f];
        follow = stored >= follow ? follow + (stored - follow) * (1.0 - release) : stored;
        for (std::size_t c = 0; c < ch; ++c)
            samples[f * ch + c] *= follow;
    }
}

bool masterWavInPlace(const std::string& path) { return normalizeWavInPlace(path, 0.17, 4.0); }

bool liftTakeLevelInPlace(const std::string& path) { return normalizeWavInPlace(path, 0.11, 6.5); }
