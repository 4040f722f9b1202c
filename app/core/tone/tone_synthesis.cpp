/*
 * Builds each tone as doubles, fades its end and encodes it to 16 bits. The plucked instruments
 * share one path and differ only in their PluckOptions: a ring of noise one period long is shaped,
 * then read round and round while each pass averages and damps it. The piano instead sums decaying
 * sine partials. Gains are chosen per instrument and the encoder clamps whatever still exceeds
 * full scale.
 */
#include "core/tone/tone_synthesis.h"

#include "core/audio/wav_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double kRate = kToneSampleRate;
constexpr int kPluckAttack = 88; // 2 ms
constexpr int kPianoAttack = 176; // 4 ms
constexpr std::size_t kFadeSamples = 882; // 20 ms

struct PluckOptions {
    double damping = 0.996;
    bool bright = false;
    double detune = 0.0;
    double gain = 0.55;
    int mellow = 0;
};

std::size_t sampleCount(double seconds)
{
    const double n = std::round(seconds * kRate);
    // Negative and NaN lengths fail the comparison and give an empty tone; 1.4 s gives 61,740
    // samples.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// 44100 / f rounded, within 2..4000; a frequency that gives no number (0, NaN) takes a bound too.
std::size_t periodOf(double frequency)
{
    const double q = kRate / frequency;
    // Written as a negation so that NaN and negative quotients stop here, before the integer
    // conversion. 440 Hz gives 100.2 and so a period of 100, while 0 Hz gives infinity and takes
    // the upper bound.
    if (!(q > 2.0))
        return 2;
    if (q > 4000.0)
        return 4000;
    return static_cast<std::size_t>(std::clamp(std::round(q), 2.0, 4000.0));
}

// Adds to out rather than overwriting it, so several strings can be mixed into one buffer.
void addString(std::vector<double>& out, double frequency, double gain, const PluckOptions& o)
{
    const std::size_t p = periodOf(frequency);
    std::mt19937 noise(11);
    std::vector<double> ring(p);
    // Maps the generator's 32-bit range to -1 up to, but not including, 1.
    for (double& v : ring)
        v = static_cast<double>(noise()) / 4294967296.0 * 2.0 - 1.0;
    // Each pass averages neighbours, which takes the edge off the noise and dulls the pluck.
    for (int pass = 0; pass < o.mellow; ++pass)
        for (std::size_t j = 0; j < p; ++j)
            ring[j] = (ring[j] + ring[(j + 1) % p]) * 0.5;
    // Subtracting half of the previous raw value favours high frequencies. The raw value is kept
    // aside because the ring is overwritten in place. Values can now reach 1.5, which the banjo's
    // gain of 0.5 brings down to 0.75 at most.
    if (o.bright) {
        double previous = 0.0;
        for (double& v : ring) {
            const double unfiltered = v;
            v = unfiltered - previous * 0.5;
            previous = unfiltered;
        }
    }
    std::size_t j = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double v = ring[j];
        const std::size_t next = j + 1 == p ? 0 : j + 1;
        // The value just played is replaced by its damped average with the next one, to be heard
        // one period later. High frequencies therefore die first, and damping sets the overall
        // decay: at a period of 100 a second holds 441 passes, and 0.996^441 leaves about 0.17
        // where the banjo's 0.987 leaves about 0.003.
        ring[j] = (ring[next] + v) * 0.5 * o.damping;
        // Ramps up from 0 so that the noise does not start with a click.
        const double a = i < kPluckAttack ? static_cast<double>(i) / kPluckAttack : 1.0;
        out[i] += a * gain * v;
        j = next;
    }
}

std::vector<double> pluckSamples(double frequency, double seconds, const PluckOptions& o)
{
    std::vector<double> out(sampleCount(seconds), 0.0);
    addString(out, frequency, o.gain, o);
    // The second string is slightly sharper and quieter. At 196 Hz a detune of 0.004 gives periods
    // of 225 and 224, and the mandolin's gains of 0.4 and 0.28 add up to at most 0.68.
    if (o.detune > 0)
        addString(out, frequency * (1.0 + o.detune), o.gain * 0.7, o);
    return out;
}

// The last min(882, n) samples fall linearly to 0 at the very last one.
void fade(std::vector<double>& samples)
{
    const std::size_t n = samples.size();
    const std::size_t m = std::min(kFadeSamples, n);
    // Counts back from the end: i = 0 silences the last sample, and i = 441 halves its sample in a
    // full-length fade.
    for (std::size_t i = 0; i < m; ++i)
        samples[n - 1 - i] *= static_cast<double>(i) / static_cast<double>(m);
}

std::vector<std::uint8_t> pluckedWav(double frequency, double seconds, const PluckOptions& o)
{
    std::vector<double> s = pluckSamples(frequency, seconds, o);
    fade(s);
    return encodeToneWav16(s);
}

} // namespace

std::vector<std::uint8_t> guitarWav(double frequency)
{
    return pluckedWav(frequency, 1.4, {.damping = 0.996, .gain = 0.55});
}

std::vector<std::uint8_t> banjoWav(double frequency)
{
    return pluckedWav(frequency, 1.1, {.damping = 0.987, .bright = true, .gain = 0.5});
}

std::vector<std::uint8_t> mandolinWav(double frequency)
{
    return pluckedWav(frequency, 1.3, {.damping = 0.993, .detune = 0.004, .gain = 0.4});
}

std::vector<std::uint8_t> ukuleleWav(double frequency)
{
    return pluckedWav(frequency, 1.2, {.damping = 0.992, .gain = 0.5, .mellow = 2});
}

std::vector<std::uint8_t> pianoWav(double frequency, double seconds)
{
    return encodeToneWav16(pianoSamples(frequency, seconds));
}

std::vector<double> pianoSamples(double frequency, double seconds)
{
    static constexpr std::array<double, 6> kAmplitude{1.0, 0.55, 0.32, 0.2, 0.12, 0.07};
    // Partials above 16 kHz are left out; they are the same for every sample.
    std::array<double, 6> partialHz{};
    std::size_t partials = 0;
    for (std::size_t k = 0; k < kAmplitude.size(); ++k) {
        const double kk = static_cast<double>(k);
        // Upper partials are stretched a little above whole multiples: the sixth of 440 Hz lies at
        // 2,666.4 Hz instead of 2,640.
        const double fk = (kk + 1.0) * frequency * (1.0 + 0.0004 * kk * kk);
        // Partials rise with k, so the first one too high ends the search. At 4,000 Hz the fourth
        // would be 16,057.6 Hz, which leaves three.
        if (fk > 16'000.0)
            break;
        partialHz[partials++] = fk;
    }
    std::vector<double> out(sampleCount(seconds), 0.0);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        double sum = 0.0;
        for (std::size_t k = 0; k < partials; ++k) {
            // Higher partials decay faster, from a rate of 2 per second for the first to 9 for the
            // sixth, so the tone grows duller as it rings.
            const double envelope = std::exp(-(2.0 + 1.4 * static_cast<double>(k)) * t);
            sum += kAmplitude[k] * envelope * std::sin(2.0 * std::numbers::pi * partialHz[k] * t);
        }
        const double a = i < kPianoAttack ? static_cast<double>(i) / kPianoAttack : 1.0;
        // The amplitudes add up to 2.26, so 0.38 keeps the peak below 0.86 and clear of the
        // encoder's clamp.
        out[i] = a * 0.38 * sum;
    }
    fade(out);
    return out;
}

std::vector<std::uint8_t> encodeToneWav16(std::span<const double> samples)
{
    std::vector<std::int16_t> pcm(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // NaN is replaced first, since clamp would pass it on to an undefined integer conversion.
        // Full scale is symmetric: -1 becomes -32,767.
        const double s = std::isnan(samples[i]) ? 1.0 : std::clamp(samples[i], -1.0, 1.0);
        pcm[i] = static_cast<std::int16_t>(std::round(s * 32767.0));
    }
    return buildWav(kToneSampleRate, 1, std::span<const std::int16_t>(pcm));
}

std::string midiName(int midiNote)
{
    static constexpr std::array<const char*, 12> kNames{"C", "C#", "D", "D#", "E", "F",
                                                        "F#", "G", "G#", "A", "A#", "B"};
    // A C++ remainder takes the sign of the dividend; adding 12 and reducing again keeps the index
    // within 0..11.
    const int index = ((midiNote % 12) + 12) % 12;
    return std::string(kNames[static_cast<std::size_t>(index)]) + std::to_string(midiNote / 12 - 1);
}
