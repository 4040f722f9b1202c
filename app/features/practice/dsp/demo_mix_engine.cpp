#include "features/practice/dsp/demo_mix_engine.h"

#include "core/audio/wav_format.h"
#include "features/practice/dsp/audio_files.h"
#include "core/audio/audio_units.h"
#include "core/audio/large_buffer.h"
#include "core/audio/parallel_for.h"
#include "features/practice/dsp/dsp.h"
#include "features/practice/dsp/mastering.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>

namespace {

using Samples = std::vector<std::int16_t>;

constexpr double kPi = std::numbers::pi;
// Headroom the mixdown's limiter leaves below full scale.
constexpr double kBusCeiling = 32700.0 / 32768.0;
// Reals are cut here before becoming counts, so a wild stored value fails as an allocation, not as an
// undefined conversion.
constexpr double kCountLimit = 1e15;

std::int64_t addMs(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        throw std::overflow_error("layer position out of range");
    return sum;
}

template<class T>
T entryOr(const std::vector<T>& list, std::size_t i, T fallback)
{
    return i < list.size() ? list[i] : fallback;
}

void checkLength(const char* name, std::size_t have, std::size_t paths)
{
    if (have < paths)
        throw std::invalid_argument(std::string(name) + " has " + std::to_string(have)
                                    + " entries but paths has " + std::to_string(paths));
}

// Frames averaged over their channels (truncating), then a DC offset removed when it is both clear
// (over 32) and not the whole signal (the audio swings more than 300 around it).
Samples toMono(const WavData& wav)
{
    const auto channels = static_cast<std::size_t>(wav.channels);
    const std::size_t frames = wav.pcm.size() / (2 * channels);
    Samples out = largeBuffer<std::int16_t>(frames);
    std::int64_t total = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        std::int64_t sum = 0;
        for (std::size_t c = 0; c < channels; ++c)
            sum += wavSampleAt(wav.pcm, f * channels + c);
        out[f] = static_cast<std::int16_t>(sum / static_cast<std::int64_t>(channels));
        total += out[f];
    }
    if (frames == 0)
        return out;
    const auto mean = static_cast<std::int64_t>(std::round(static_cast<double>(total) / static_cast<double>(frames)));
    if (std::abs(mean) <= 32)
        return out;
    std::int64_t swing = 0;
    for (const std::int16_t s : out)
        swing = std::max(swing, std::abs(s - mean));
    if (swing > 300)
        for (std::int16_t& s : out)
            s = static_cast<std::int16_t>(std::clamp<std::int64_t>(s - mean, -32768, 32767));
    return out;
}

Samples resample(const Samples& samples, int sourceRate)
{
    const double length = std::round(static_cast<double>(samples.size()) * kEngineRate / sourceRate);
    return hqResampleToLength(samples, static_cast<std::int64_t>(length), static_cast<double>(sourceRate) / kEngineRate);
}

// A layer as it enters the mix: mono, 44.1 kHz, trimmed, faded and through its effects; nullopt when
// the file is missing or not a usable 16-bit WAV.
std::optional<Samples> decodeShaped(const std::string& path, const EffectSettings& effects, std::int64_t fadeInMs,
                                    std::int64_t fadeOutMs, std::int64_t trimEndMs, std::int64_t trimStartMs)
{
    std::optional<Samples> samples;
    {
        const auto bytes = readFileBytes(path);
        if (!bytes)
            return std::nullopt;
        const auto wav = parseWav(*bytes);
        if (!wav)
            return std::nullopt;
        samples = toMono(*wav);
        if (wav->sampleRate != kEngineRate)
            samples = resample(*samples, wav->sampleRate);
    }
    Samples& s = *samples;

    const auto length = static_cast<std::int64_t>(s.size());
    const std::int64_t start = std::clamp<std::int64_t>(msToSamples(trimStartMs), 0, length);
    const std::int64_t endCut = std::clamp<std::int64_t>(msToSamples(trimEndMs), 0, length - start);
    if (start >= 1 || endCut >= 1) {
        s.erase(s.end() - endCut, s.end());
        s.erase(s.begin(), s.begin() + start);
    }

    const auto trimmed = static_cast<std::int64_t>(s.size());
    const std::int64_t fadeIn = std::clamp<std::int64_t>(msToSamples(fadeInMs), 0, trimmed);
    for (std::int64_t i = 0; i < fadeIn; ++i)
        s[i] = toSample16(static_cast<double>(i * s[i]) / static_cast<double>(fadeIn));
    const std::int64_t fadeOut = std::clamp<std::int64_t>(msToSamples(fadeOutMs), 0, trimmed);
    for (std::int64_t j = 0; j < fadeOut; ++j) {
        std::int16_t& v = s[trimmed - 1 - j];
        v = toSample16(static_cast<double>(j * v) / static_cast<double>(fadeOut));
    }

    if (effects.isActive())
        s = applyTrackEffects(std::move(s), effects);
    return samples;
}

// Samples per stretch of work when a pass over the whole bus is spread over the cores.
constexpr std::size_t kChunk = 1 << 16;
// 16-bit samples a WAV data chunk can size.
constexpr std::size_t kWavMaxSamples = (std::size_t{0xFFFFFFFF} - 36) / 2;

// Interleaved bus sums to 16 bits, given their largest magnitude: copied when they fit, otherwise
// limited under kBusCeiling and dithered. The sums are whole numbers far inside a double's exact
// range, so the bus is scaled to reals in place.
// dither: started ahead for this bus, or null to start it here when needed.
std::unique_ptr<std::int16_t[]> quantiseBus(std::span<double> bus, double peak, int channels,
                                            std::unique_ptr<DitherAhead> dither)
{
    auto out = largeArrayForOverwrite<std::int16_t>(bus.size());
    if (peak <= 32767) {
        parallelForChunks(bus.size(), kChunk, renderThreads(), [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i)
                out[i] = static_cast<std::int16_t>(bus[i]);
        });
        return out;
    }
    if (!dither)
        dither = std::make_unique<DitherAhead>(bus.size());
    parallelForChunks(bus.size(), kChunk, renderThreads(), [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            bus[i] /= 32768.0;
    });
    limitLinkedInPlace(bus, channels, kEngineRate, kBusCeiling);
    ditherTo16(bus, 32768.0, dither->values(), {out.get(), bus.size()});
    return out;
}

// What shaping one layer holds at its peak, from its file's size: the file, its mono samples, the
// working reals with their tail and a reverb send (about ten times a mono 16-bit file).
constexpr std::uintmax_t kShapingBytesPerFileByte = 10;
// Layers are shaped on every core as long as their working sets together stay under this.
constexpr std::uintmax_t kShapingMemoryBudget = std::uintmax_t{2} << 30;

std::size_t shapingThreads(const std::vector<std::string>& paths)
{
    std::uintmax_t largest = 0;
    for (const std::string& path : paths) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        if (!ec)
            largest = std::max(largest, size);
    }
    const std::uintmax_t perLayer = std::max<std::uintmax_t>(1, largest * kShapingBytesPerFileByte);
    return static_cast<std::size_t>(std::clamp<std::uintmax_t>(kShapingMemoryBudget / perLayer, 1, renderThreads()));
}

struct PlacedLayer {
    Samples samples;
    std::size_t from = 0; // samples dropped from the head by a negative position
    std::int64_t start = 0;
    double volume = 1.0;
    double pan = 0.0;

    std::int64_t playedLength() const { return static_cast<std::int64_t>(samples.size() - from); }
};

// Adds the layer's share of bus frames [begin, end). The gains are fixed for the layer, so each
// loop has no branch per sample and vectorises.
void addLayer(const PlacedLayer& layer, std::int64_t begin, std::int64_t end, int channels, double* bus)
{
    const std::int64_t first = std::max<std::int64_t>(begin - layer.start, 0);
    const std::int64_t last = std::min(end - layer.start, layer.playedLength());
    if (first >= last)
        return;
    const std::int16_t* src = layer.samples.data() + layer.from;
    double* dst = bus + layer.start * channels;
    if (channels == 2) {
        const double theta = (layer.pan + 1.0) * kPi / 4.0;
        const double left = std::cos(theta) * layer.volume;
        const double right = layer.volume * std::sin(theta);
        for (std::int64_t k = first; k < last; ++k) {
            dst[2 * k] += static_cast<double>(roundAway(left * src[k]));
            dst[2 * k + 1] += static_cast<double>(roundAway(right * src[k]));
        }
    } else if (layer.volume >= 0.999) {
        for (std::int64_t k = first; k < last; ++k)
            dst[k] += src[k];
    } else {
        for (std::int64_t k = first; k < last; ++k)
            dst[k] += static_cast<double>(roundAway(src[k] * layer.volume));
    }
}

// Whether the layers' peaks, at their gains, could sum past the 16-bit range: false means the bus
// surely fits.
bool mayClip(const std::vector<PlacedLayer>& layers, bool stereo)
{
    std::vector<double> reach(layers.size(), 0.0);
    parallelFor(layers.size(), renderThreads(), [&](std::size_t i) {
        const PlacedLayer& layer = layers[i];
        int peak = 0;
        for (std::size_t k = layer.from; k < layer.samples.size(); ++k)
            peak = std::max(peak, std::abs(int{layer.samples[k]}));
        const double theta = (layer.pan + 1.0) * kPi / 4.0;
        const double gain = stereo                  ? std::max(std::cos(theta), std::sin(theta)) * layer.volume
                            : layer.volume >= 0.999 ? 1.0
                                                    : layer.volume;
        // Each added sample is rounded, so by up to half a step.
        reach[i] = gain * peak + 0.5;
    });
    double sum = 0.0;
    for (const double r : reach)
        sum += r;
    return sum > 32767.0;
}

} // namespace

std::vector<std::int16_t> hqResampleToLength(std::span<const std::int16_t> samples, std::int64_t length, double step)
{
    if (samples.empty() || length < 1)
        return {};
    const double cutoff = step > 1 ? 1.0 / step : 1.0;
    const std::int64_t half = step > 1 ? static_cast<std::int64_t>(std::ceil(12.0 / cutoff)) : 12;
    const double window = static_cast<double>(half) * cutoff;
    const auto last = static_cast<std::int64_t>(samples.size()) - 1;

    Samples out = largeBuffer<std::int16_t>(static_cast<std::size_t>(length));
    // Every output sample is its own weighted sum (some two dozen sines and cosines each), so stretches
    // of the output are worked out on every core.
    const auto outputSamples = static_cast<std::size_t>(length);
    parallelForChunks(outputSamples, kChunk, renderThreads(), [&](std::size_t from, std::size_t to) {
        for (auto i = static_cast<std::int64_t>(from); i < static_cast<std::int64_t>(to); ++i) {
            const double p = static_cast<double>(i) * step;
            const double b = std::floor(p);
            const double frac = p - b;
            const auto base = static_cast<std::int64_t>(b);
            double acc = 0.0;
            double weights = 0.0;
            for (std::int64_t j = 1 - half; j <= half; ++j) {
                const double t = (static_cast<double>(j) - frac) * cutoff;
                const double sinc = t == 0.0 ? 1.0 : std::sin(kPi * t) / (kPi * t);
                const double w = sinc * (0.5 + 0.5 * std::cos(kPi * t / window));
                acc += w * samples[static_cast<std::size_t>(std::clamp<std::int64_t>(base + j, 0, last))];
                weights += w;
            }
            out[static_cast<std::size_t>(i)] = weights == 0.0 ? 0 : toSample16(acc / weights);
        }
    });
    return out;
}

std::string mixTracksToWav(const MixJob& job)
{
    const std::size_t count = job.paths.size();
    checkLength("offsets", job.offsets.size(), count);
    checkLength("volumes", job.volumes.size(), count);

    std::vector<std::optional<Samples>> shapedLayers(count);
    parallelFor(count, shapingThreads(job.paths), [&](std::size_t i) {
        shapedLayers[i] = decodeShaped(job.paths[i], entryOr(job.effects, i, EffectSettings{}),
                                       entryOr<std::int64_t>(job.fadeIns, i, 0), entryOr<std::int64_t>(job.fadeOuts, i, 0),
                                       entryOr<std::int64_t>(job.trimEnds, i, 0),
                                       entryOr<std::int64_t>(job.trimStarts, i, 0));
    });

    std::vector<PlacedLayer> layers;
    bool stereo = false;
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<Samples>& shaped = shapedLayers[i];
        if (!shaped)
            continue;
        PlacedLayer layer{.samples = std::move(*shaped)};
        const double volume = job.volumes[i];
        // A volume that is not a number is silence, never an undefined conversion.
        layer.volume = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
        const double pan = entryOr(job.pans, i, 0.0);
        if (pan != 0.0)
            stereo = true; // also for NaN, which is then mixed as centre
        layer.pan = std::isnan(pan) ? 0.0 : std::clamp(pan, -1.0, 1.0);
        layer.start = msToSamples(addMs(job.offsets[i], entryOr<std::int64_t>(job.trimStarts, i, 0)));
        if (layer.start < 0) {
            layer.from = static_cast<std::size_t>(std::min<std::int64_t>(-layer.start, layer.playedLength()));
            layer.start = 0;
        }
        layers.push_back(std::move(layer));
    }

    std::int64_t frames = 0;
    for (const PlacedLayer& layer : layers) {
        std::int64_t end = 0;
        if (__builtin_add_overflow(layer.start, layer.playedLength(), &end))
            throw std::overflow_error("layer position out of range");
        frames = std::max(frames, end);
    }
    if (frames == 0)
        frames = kEngineRate / 10;

    const int channels = stereo ? 2 : 1;
    const std::size_t busLength = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
    // The dither's serial draw is the longest step of a bus that clips, so when the layers' peaks
    // could add up past full scale it starts now, beside the sum.
    std::unique_ptr<DitherAhead> dither;
    if (mayClip(layers, stereo))
        dither = std::make_unique<DitherAhead>(busLength);
    const std::unique_ptr<double[]> bus = largeArrayForOverwrite<double>(busLength);
    // The bus is cut into stretches of frames cleared and summed on every core; within a stretch the
    // layers are added in list order, and the sums are exact integers, so the cut changes no sample.
    const std::size_t stretches = (static_cast<std::size_t>(frames) - 1) / kChunk + 1;
    std::vector<double> peaks(stretches, 0.0);
    parallelFor(stretches, renderThreads(), [&](std::size_t stretch) {
        const std::size_t from = stretch * kChunk;
        const std::size_t to = std::min(static_cast<std::size_t>(frames), from + kChunk);
        const auto ch = static_cast<std::size_t>(channels);
        std::fill(bus.get() + from * ch, bus.get() + to * ch, 0.0);
        for (const PlacedLayer& layer : layers)
            addLayer(layer, static_cast<std::int64_t>(from), static_cast<std::int64_t>(to), channels, bus.get());
        double peak = 0.0;
        for (std::size_t i = from * ch; i < to * ch; ++i)
            peak = std::max(peak, std::abs(bus[i]));
        peaks[stretch] = peak;
    });
    layers.clear();

    const std::unique_ptr<std::int16_t[]> out =
        quantiseBus({bus.get(), busLength}, *std::max_element(peaks.begin(), peaks.end()), channels, std::move(dither));
    writeWavFile(job.outPath, kEngineRate, channels, {out.get(), busLength});
    return job.outPath;
}

std::int64_t renderStemToWav(const StemJob& job)
{
    auto shaped = decodeShaped(job.sourcePath, job.effects, job.fadeInMs, job.fadeOutMs, job.trimEndMs, job.trimStartMs);
    if (!shaped || shaped->empty())
        return 0;
    std::span<const std::int16_t> s(*shaped);
    const std::int64_t position = msToSamples(addMs(job.trimStartMs, job.offsetMs));
    // A late start is written as silence ahead of the samples rather than moved into a longer copy.
    std::size_t lead = 0;
    if (position < 0)
        s = s.subspan(static_cast<std::size_t>(std::min<std::int64_t>(-position, static_cast<std::int64_t>(s.size()))));
    else
        lead = static_cast<std::size_t>(position);
    if (s.empty())
        return 0;
    // A WAV file cannot hold more, and a wild stored offset must not fill the disk with silence.
    if (lead > kWavMaxSamples - s.size())
        throw std::length_error("stem of " + job.sourcePath + " starts too late for a WAV file");
    writeWavFile(job.outPath, kEngineRate, 1, s, lead);
    return samplesToMs(static_cast<std::int64_t>(lead + s.size()));
}

std::int64_t alignWavHead(const AlignJob& job)
{
    const auto bytes = readFileBytes(job.path);
    if (!bytes)
        return 0;
    const auto wav = parseWav(*bytes);
    if (!wav)
        return 0;
    const std::int64_t frameSize = wav->bytesPerFrame();
    const auto dataLength = static_cast<std::int64_t>(wav->pcm.size());
    // Whole frames of ms at the take's own rate.
    const auto bytesFor = [&](std::int64_t ms) {
        const double exact = std::round(static_cast<double>(ms) * wav->sampleRate * static_cast<double>(frameSize) / 1000.0);
        const auto n = static_cast<std::int64_t>(std::min(exact, kCountLimit));
        return n - n % frameSize;
    };

    std::vector<std::uint8_t> pcm;
    if (job.trimMs >= 1) {
        const std::int64_t cut = std::min(bytesFor(job.trimMs), dataLength);
        pcm.assign(wav->pcm.begin() + cut, wav->pcm.end());
    } else if (job.trimMs < 0) {
        const std::int64_t pad = bytesFor(job.trimMs == INT64_MIN ? INT64_MAX : -job.trimMs);
        pcm.assign(static_cast<std::size_t>(pad), 0);
        pcm.insert(pcm.end(), wav->pcm.begin(), wav->pcm.end());
    } else {
        pcm.assign(wav->pcm.begin(), wav->pcm.end());
    }

    // A ratio of lengths that is not a positive number has no meaning: it corrects nothing.
    const bool correct = job.drift != 1.0 && std::isfinite(job.drift) && job.drift > 0.0;
    if (correct && wav->channels == 1 && pcm.size() >= 4) {
        const std::size_t count = pcm.size() / 2;
        Samples samples(count);
        for (std::size_t i = 0; i < count; ++i)
            samples[i] = wavSampleAt(pcm, i);
        const double wanted = std::min(std::round(static_cast<double>(count) * job.drift), kCountLimit);
        const Samples corrected = hqResampleToLength(samples, static_cast<std::int64_t>(wanted), 1.0 / job.drift);
        pcm.resize(corrected.size() * 2);
        for (std::size_t i = 0; i < corrected.size(); ++i) {
            const auto u = static_cast<std::uint16_t>(corrected[i]);
            pcm[2 * i] = static_cast<std::uint8_t>(u);
            pcm[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
        }
    }

    writeFileBytes(job.path, buildWav(wav->sampleRate, wav->channels, std::span<const std::uint8_t>(pcm)));
    return static_cast<std::int64_t>(
        std::round(static_cast<double>(pcm.size()) / static_cast<double>(frameSize) / wav->sampleRate * 1000.0));
}
