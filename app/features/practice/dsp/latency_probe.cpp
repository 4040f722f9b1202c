/*
 * Builds the probe signal as PCM bytes and works out a delay from a recording of it. A recording
 * goes into estimateLatency, which has detectOnsetsMs find the moments where the sound turns loud,
 * pairs them with the known beep times and takes the delay on which at least three beeps agree.
 * Signal and matching read the same beep times, so the two halves stay in step.
 */
#include "features/practice/dsp/latency_probe.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

std::vector<std::uint8_t> buildProbeWavPcm()
{
    std::vector<std::int16_t> samples(kProbeSamples, 0);
    for (int start : kProbeBeepMs) {
        const long long base = (long long)start * kProbeSampleRate / 1000;
        // 529 samples are about 12 ms, by which time the envelope has fallen to about 2 %.
        for (int j = 0; j < 529; ++j) {
            const long long at = base + j;
            if (at >= kProbeSamples)
                break;
            const double t = double(j) / kProbeSampleRate;
            const double v = std::exp(-320.0 * t) * 0.82 * std::sin(2.0 * M_PI * 2000.0 * t) * 32767.0;
            samples[std::size_t(at)] = std::int16_t(std::lround(v));
        }
    }
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto u = std::uint16_t(samples[i]);
        bytes[2 * i] = std::uint8_t(u & 0xFF);
        bytes[2 * i + 1] = std::uint8_t(u >> 8);
    }
    return bytes;
}

std::vector<double> detectOnsetsMs(std::span<const std::int16_t> samples, int rate)
{
    std::vector<double> onsets;
    if (rate <= 0 || samples.size() < std::size_t(rate / 2))
        return onsets;
    const std::size_t n = std::size_t(std::max(1, rate / 1000));
    const std::size_t frames = samples.size() / n;
    if (frames == 0)
        return onsets;
    // The true frame length in ms: at 44,100 Hz n is cut to 44, so e is 0.9977. Counting frames as
    // whole milliseconds would put a beep at 4,050 ms some 9 ms late.
    const double e = double(n) * 1000.0 / rate;
    std::vector<double> level(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const double v = samples[f * n + k];
            sum += v * v;
        }
        level[f] = std::sqrt(sum / double(n));
    }
    std::vector<double> sorted = level;
    std::sort(sorted.begin(), sorted.end());
    const double floorLevel = sorted[std::size_t(std::floor(double(frames) * 0.2))];
    const double peak = sorted.back();
    if (peak < 90 || peak < 4 * floorLevel)
        return onsets;
    // With a floor of 20 and a peak of 1,000 this is max(160, 220) = 220; over louder noise the
    // floor term takes over.
    const double threshold = std::max(5 * floorLevel + 60, 0.22 * peak);
    const long long refractory = std::llround(220.0 / e);
    long long last = -(1LL << 60);
    for (std::size_t j = 1; j < frames; ++j) {
        if ((long long)j <= last + refractory)
            continue;
        if (level[j] >= threshold && level[j - 1] < threshold) {
            onsets.push_back(double(j) * e);
            last = (long long)j;
        }
    }
    return onsets;
}

std::optional<ProbeResult> estimateLatency(std::span<const std::int16_t> samples, int maxMs, int rate, double anchorMs)
{
    const std::vector<double> onsets = detectOnsetsMs(samples, rate);
    if (onsets.size() < 3)
        return std::nullopt;
    std::vector<std::pair<double, int>> candidates;
    // Each onset is tried against each beep. Right pairs share one lag, while wrong ones scatter
    // because the gaps between beeps differ (550, 750, 600, 850, 700 ms).
    for (int b : kProbeBeepMs)
        for (double o : onsets) {
            const double d = o - (b + anchorMs);
            if (d >= -40 && d <= maxMs + 50)
                candidates.push_back({d, b});
        }
    if (candidates.size() < 3)
        return std::nullopt;
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::size_t bestStart = 0;
    std::size_t bestEnd = 0;
    std::size_t i = 0;
    for (std::size_t j = 0; j < candidates.size(); ++j) {
        i = std::max(i, j);
        while (i + 1 < candidates.size() && candidates[i + 1].first - candidates[j].first <= 60)
            ++i;
        // Strictly more, so of equally full windows the one with the smallest lag wins.
        if (i - j > bestEnd - bestStart) {
            bestStart = j;
            bestEnd = i;
        }
    }
    // One beep can pair with two close onsets, so distinct beeps are counted, not candidates.
    std::set<int> beeps;
    for (std::size_t k = bestStart; k <= bestEnd; ++k)
        beeps.insert(candidates[k].second);
    if (beeps.size() < 3)
        return std::nullopt;
    const std::size_t size = bestEnd - bestStart + 1;
    const double mid = candidates[bestStart + size / 2].first;
    ProbeResult result;
    result.compMs = int(std::clamp<long long>(std::llround(mid), 0, maxMs));
    result.matched = int(beeps.size());
    result.spreadMs = candidates[bestEnd].first - candidates[bestStart].first;
    return result;
}
