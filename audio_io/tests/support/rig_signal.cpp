/*
 * Measures levels, tones, onsets and repeats in float recordings and builds noise, WAV files and
 * click grids to hold them against. The free functions keep no state; channelOf turns interleaved
 * frames into the mono samples that the range-based measurements read. strongestNear searches with
 * magnitude and firstSound with peak, so a change to either one shifts what those two find.
 * ClickGrid makes its whole judgement in the constructor, which fills the offsets and stretch
 * starts that its other methods only read.
 */
#include "rig_signal.h"

#include <algorithm>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>

namespace rigtest {

double midiHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// The input must hold at least frames * channels samples, as the length is not checked.
std::vector<float> channelOf(std::span<const float> interleaved, int channels, int channel, std::size_t frames)
{
    std::vector<float> out(frames);
    for (std::size_t f = 0; f < frames; ++f)
        out[f] = interleaved[f * std::size_t(channels) + std::size_t(channel)];
    return out;
}

double rms(std::span<const float> mono, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(mono[i]) * mono[i];
    // An empty range answers 0 instead of dividing by zero.
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

double rmsDb(std::span<const float> mono, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(mono[i]) * mono[i];
    // Ten times the log of the mean square, so a steady 0.1 gives -20 dB. The floor turns digital
    // silence into -200 dB instead of minus infinity. The range must not be empty.
    return 10 * std::log10(std::max(sum / double(to - from), 1e-20));
}

float peak(std::span<const float> mono, std::size_t from, std::size_t to)
{
    float loudest = 0;
    // Also stops at the end of the recording, so `to` may lie past it here, unlike in rms.
    for (std::size_t f = from; f < to && f < mono.size(); ++f)
        loudest = std::max(loudest, std::fabs(mono[f]));
    return loudest;
}

double magnitude(std::span<const float> mono, std::size_t from, std::size_t to, double frequency, int rate)
{
    const double w = 2 * std::numbers::pi * frequency / rate;
    double re = 0, im = 0;
    const std::size_t n = to - from;
    for (std::size_t i = 0; i < n; ++i) {
        // The range needs at least two frames because of the division by n - 1.
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n - 1));
        re += mono[from + i] * hann * std::cos(w * double(i));
        im -= mono[from + i] * hann * std::sin(w * double(i));
    }
    // The window averages one half and so does a squared sine, so a steady sine of amplitude 0.4
    // answers about 0.1. Compare these values with each other, not with amplitude's.
    return std::hypot(re, im) / double(n);
}

double amplitude(std::span<const float> interleaved, int channels, int channel, std::size_t from, std::size_t n,
                 double frequency, int rate)
{
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double s0 = interleaved[std::size_t(channels) * (from + i) + std::size_t(channel)] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Scaled so that a sine of amplitude 0.5 over whole cycles answers 0.5. Rounding can push the
    // power just below zero, which the max keeps away from the square root.
    return 2.0 * std::sqrt(std::max(s1 * s1 + s2 * s2 - coeff * s1 * s2, 0.0)) / double(n);
}

double strongestNear(std::span<const float> mono, std::size_t from, std::size_t to, double expected, double cents,
                     int rate)
{
    // In silence no magnitude exceeds 0, so the expected frequency comes back unchanged.
    double best = 0, bestHz = expected;
    for (double c = -cents; c <= cents; c += 1) {
        const double hz = expected * std::pow(2.0, c / 1200);
        const double m = magnitude(mono, from, to, hz, rate);
        if (m > best) {
            best = m;
            bestHz = hz;
        }
    }
    return bestHz;
}

std::optional<std::size_t> firstSound(std::span<const float> mono, std::size_t from, std::size_t to, float level)
{
    constexpr std::size_t kBlock = 441;
    for (std::size_t f = from; f + kBlock < std::min(to, mono.size()); f += kBlock)
        if (peak(mono, f, f + kBlock) > level)
            return f;
    return std::nullopt;
}

double repeatsAfter(std::span<const float> mono, std::size_t from, std::size_t n, std::size_t lag)
{
    double best = -1;
    // lag must be at least 1024, or the unsigned subtraction wraps, and the recording must reach
    // 1024 frames past from + n + lag. Trying each fourth lag on every second sample saves work.
    for (std::size_t l = lag - 1024; l <= lag + 1024; l += 4) {
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = from; i < from + n; i += 2) {
            ab += double(mono[i]) * mono[i + l];
            aa += double(mono[i]) * mono[i];
            bb += double(mono[i + l]) * mono[i + l];
        }
        best = std::max(best, ab / std::sqrt(std::max(aa * bb, 1e-30)));
    }
    return best;
}

std::vector<std::int16_t> seededNoise(unsigned seed, std::size_t samples)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.25);
    std::vector<std::int16_t> out(samples);
    // The clamp keeps the scaled value within 16 bits; unclamped, rare values beyond four standard
    // deviations would not fit.
    for (std::int16_t& s : out)
        s = static_cast<std::int16_t>(std::lround(std::clamp(noise(rng), -1.0, 1.0) * 32767.0));
    return out;
}

bool writeWav16(const std::string& path, std::span<const std::int16_t> samples, int channels, int rate)
{
    const auto dataBytes = static_cast<std::uint32_t>(2 * samples.size());
    std::vector<unsigned char> bytes;
    // Writes the low n bytes of v, lowest first, as WAV needs whatever the host's byte order.
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
    };
    auto tag = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
    tag("RIFF");
    // Counts what follows this field: 4 bytes of WAVE, 24 of the fmt chunk and 8 of the data
    // chunk's header, then the samples.
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(std::uint32_t(channels), 2);
    put(std::uint32_t(rate), 4);
    put(std::uint32_t(rate * channels * 2), 4);
    put(std::uint32_t(channels * 2), 2);
    put(16, 2);
    tag("data");
    put(dataBytes, 4);
    for (const std::int16_t s : samples)
        put(static_cast<std::uint16_t>(s), 2);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bool(out);
}

ClickGrid::ClickGrid(std::vector<std::int64_t> frames, std::int64_t beat, std::int64_t tolerance, int rigMoves)
    : m_frames(std::move(frames)), m_beat(beat), m_tolerance(tolerance), m_offsets(m_frames.size(), 0)
{
    std::size_t first = 0;
    // With beat 100, tolerance 5 and one rig move, clicks at 0, 100, 230, 330 start a stretch at
    // click 2 and all offsets stay 0. With no rig move, clicks 2 and 3 are both 30 off.
    for (std::size_t k = 1; k < m_frames.size(); ++k) {
        const std::int64_t off = m_frames[k] - (m_frames[first] + std::int64_t(k - first) * m_beat);
        if (off > m_tolerance && int(m_starts.size()) < rigMoves && startsStretch(k)) {
            m_starts.push_back(k);
            first = k;
            continue;
        }
        m_offsets[k] = off;
    }
}

// Late after its predecessor, and the next click no earlier than one beat after it: the train moved
// from here on (perhaps again at the next click), not one click alone.
bool ClickGrid::startsStretch(std::size_t k) const
{
    // The last click has no successor to confirm the move, so it cannot start a stretch.
    return m_frames[k] - m_frames[k - 1] - m_beat > m_tolerance && k + 1 < m_frames.size()
        && m_frames[k + 1] - m_frames[k] - m_beat >= -m_tolerance;
}

std::size_t ClickGrid::beatsLost() const
{
    std::int64_t delay = 0;
    for (const std::size_t k : m_starts)
        delay += m_frames[k] - m_frames[k - 1] - m_beat;
    // The delays are summed before rounding up: two of 30 frames at a beat of 100 cost one beat,
    // not two.
    return std::size_t((delay + m_beat - 1) / m_beat);
}

std::optional<std::int64_t> ClickGrid::gapError(std::size_t k) const
{
    if (k == 0 || std::find(m_starts.begin(), m_starts.end(), k) != m_starts.end())
        return std::nullopt;
    return m_frames[k] - m_frames[k - 1] - m_beat;
}

std::int64_t ClickGrid::worstOffset() const
{
    std::int64_t worst = 0;
    for (const std::int64_t off : m_offsets)
        worst = std::max(worst, std::abs(off));
    return worst;
}

// Looks at neighbours only, so a slow drift passes here but not in worstOffset: at beat 100,
// clicks at 0, 103, 206 have gap errors of 3 but offsets of 3 and 6.
std::int64_t ClickGrid::worstGapError() const
{
    std::int64_t worst = 0;
    for (std::size_t k = 1; k < m_frames.size(); ++k)
        if (const auto error = gapError(k))
            worst = std::max(worst, std::abs(*error));
    return worst;
}

std::string ClickGrid::describeStretches() const
{
    std::ostringstream text;
    // m_starts leaves out the first stretch, hence the added one.
    text << m_starts.size() + 1 << " stretch(es)";
    for (const std::size_t k : m_starts)
        text << "; from click " << k << " on, " << m_frames[k] - m_frames[k - 1] - m_beat << " frames later";
    return text.str();
}

} // namespace rigtest
