/*
 * Finds the lag in two passes. analyzeTake() reads both files and hands their samples to
 * alignTake(), which correlates shortened copies through phatCorrelation() and picks the highest
 * peak in the allowed range. How far that peak stands above the other lags gives the score, and a
 * direct correlation around it at the full rate gives the exact frame. Nothing is kept between
 * calls.
 */
#include "take_align.h"

#include "pitchwell.h"
#include "real_fft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace pitchwell {

namespace {

// Lies far below real correlation values, so the first usable candidate replaces it.
constexpr double kNoValue = -1e30;
constexpr int kMinSidelobes = 32;
constexpr double kConfidence = 8.0;

// Rounds toward zero on both sides: at 44100 Hz, 1 ms gives 44 frames and -1 ms gives -44.
std::int64_t framesFromMs(std::int64_t ms, std::int64_t rate) { return ms * rate / 1000; }

// The phase-transform correlation of take against reference; index ℓ ≥ 0 holds lag ℓ, G + ℓ lag ℓ < 0.
std::vector<double> phatCorrelation(const std::vector<float>& take, const std::vector<float>& reference)
{
    std::size_t g = 4; // the real transform's smallest size; larger padding leaves the lags as they are
    // The transform is circular, so it needs room for both signals, or positive and negative lags
    // would wrap onto each other. Lengths of 1000 and 600 give 2048.
    while (g < take.size() + reference.size())
        g *= 2;
    RealFft fft;
    fft.prepare(static_cast<int>(g));
    const std::size_t bins = static_cast<std::size_t>(fft.bins());
    std::vector<double> in(g, 0.0);
    std::vector<double> tRe(bins), tIm(bins), rRe(bins), rIm(bins);
    std::copy(take.begin(), take.end(), in.begin());
    fft.forward(in.data(), tRe.data(), tIm.data());
    std::fill(in.begin(), in.end(), 0.0);
    std::copy(reference.begin(), reference.end(), in.begin());
    fft.forward(in.data(), rRe.data(), rIm.data());
    for (std::size_t k = 0; k < bins; ++k) {
        // The take's spectrum times the conjugate of the reference's. This order puts the peak at
        // a positive lag when the take is late.
        const double re = tRe[k] * rRe[k] + tIm[k] * rIm[k];
        const double im = tIm[k] * rRe[k] - tRe[k] * rIm[k];
        const float m = std::hypot(static_cast<float>(re), static_cast<float>(im));
        // Dividing by the magnitude keeps only the phase, so loud frequencies do not dominate.
        // Nearly empty bins are zeroed, as their phase means nothing and the division could blow
        // up.
        if (m > 1e-12f) {
            tRe[k] = re / m;
            tIm[k] = im / m;
        } else {
            tRe[k] = 0.0;
            tIm[k] = 0.0;
        }
    }
    fft.inverse(tRe.data(), tIm.data(), in.data());
    return in;
}

} // namespace

std::vector<float> decimateByAverage(const float* signal, std::size_t frames, int factor)
{
    if (factor <= 1)
        return std::vector<float>(signal, signal + frames);
    // An incomplete last block is dropped: 10 samples with factor 4 give 2 values.
    std::vector<float> out(frames / static_cast<std::size_t>(factor));
    for (std::size_t i = 0; i < out.size(); ++i) {
        float sum = 0.f;
        for (int k = 0; k < factor; ++k)
            sum += signal[i * static_cast<std::size_t>(factor) + static_cast<std::size_t>(k)];
        out[i] = sum / static_cast<float>(factor);
    }
    return out;
}

// A lag of L means that take[i + L] matches reference[i]. Null signals, a reversed range or less
// than a quarter second of either signal give the default outcome, with found false.
AlignOutcome alignTake(const float* reference, std::size_t referenceFrames, const float* take, std::size_t takeFrames,
                       int sampleRate, std::int64_t minLagFrames, std::int64_t maxLagFrames)
{
    const std::int64_t r = sampleRate;
    if (!reference || !take || r <= 0 || maxLagFrames < minLagFrames ||
        static_cast<std::int64_t>(referenceFrames) < r / 4 || static_cast<std::int64_t>(takeFrames) < r / 4)
        return {};

    // At 44100 Hz the search runs on every four samples averaged, so d is 11025; at 16000 Hz it
    // uses the samples as they are.
    const int k = r >= 32000 ? 4 : 1;
    const std::int64_t d = r / k;
    std::vector<float> dRef = decimateByAverage(reference, referenceFrames, k);
    std::vector<float> dTake = decimateByAverage(take, takeFrames, k);
    // Two extra coarse lags make up for the rounding of the division.
    const std::int64_t n = maxLagFrames / k + 2;
    dRef.resize(std::min<std::size_t>(dRef.size(), static_cast<std::size_t>(12 * d)));
    // The take keeps more than the reference's 12 seconds, so that the reference's end still has a
    // partner at the largest lag.
    dTake.resize(std::min<std::size_t>(dTake.size(), static_cast<std::size_t>(12 * d + std::max<std::int64_t>(n, 0) + 4)));

    const std::vector<double> corr = phatCorrelation(dTake, dRef);
    const std::int64_t g = static_cast<std::int64_t>(corr.size());
    auto value = [&](std::int64_t lag) { return corr[static_cast<std::size_t>(lag >= 0 ? lag : g + lag)]; };

    // Both limits are held inside the correlation, so value() cannot index outside it.
    const std::int64_t lo = std::max<std::int64_t>(minLagFrames / k - 2, 1 - g / 2);
    const std::int64_t hi = std::min<std::int64_t>(n, static_cast<std::int64_t>(dTake.size()) - 1);
    if (lo > hi)
        return {};

    double peak = kNoValue;
    std::int64_t peakLag = lo;
    for (std::int64_t lag = lo; lag <= hi; ++lag) {
        if (value(lag) > peak) {
            peak = value(lag);
            peakLag = lag;
        }
    }

    // Lags within 5 ms of the peak, 55 at d = 11025, belong to the peak itself and would inflate
    // the background it is measured against.
    const std::int64_t radius = d * 5 / 1000;
    std::int64_t count = 0;
    double sum = 0.0;
    double sumSquares = 0.0;
    for (std::int64_t lag = lo; lag <= hi; ++lag) {
        if (std::llabs(lag - peakLag) > radius) {
            ++count;
            sum += value(lag);
            sumSquares += value(lag) * value(lag);
        }
    }
    // With too few lags left, mean and variance say little, so no lag is reported.
    if (count < kMinSidelobes)
        return {};
    const double mean = sum / static_cast<double>(count);
    // Rounding can push the difference to zero or below; the floor keeps the square root and the
    // division valid.
    const double variance = std::max(sumSquares / static_cast<double>(count) - mean * mean, 1e-20);
    // The peak's height in standard deviations: a peak of 0.5 over a mean of 0.02 and a deviation
    // of 0.04 scores 12, above the required 8.
    const double score = (peak - mean) / std::sqrt(variance);

    const std::int64_t centre = peakLag * k;
    const std::int64_t span = std::min<std::int64_t>(static_cast<std::int64_t>(referenceFrames), 4 * r);
    const std::int64_t frames = static_cast<std::int64_t>(takeFrames);
    std::int64_t best = centre;
    double bestValue = kNoValue;
    // A coarse lag of 300 with k = 4 centres on 1200 and tries 1168 to 1232, at most over the
    // first four seconds of the reference.
    for (std::int64_t j = centre - 8 * k; j <= centre + 8 * k; ++j) {
        if (j < -span)
            continue;
        // These bounds keep i + j inside the take for negative lags and near its end.
        const std::int64_t first = std::max<std::int64_t>(0, -j);
        const std::int64_t last = std::min<std::int64_t>(span, frames - j); // exclusive
        double cross = 0.0;
        double energy = 0.0;
        for (std::int64_t i = first; i < last; ++i) {
            const double x = reference[i];
            cross += x * static_cast<double>(take[i + j]);
            energy += x * x;
        }
        // Dividing by the root of the overlapping reference energy keeps lags with different
        // overlaps comparable. An empty or silent overlap cannot win.
        const double candidate = energy > 1e-12 ? cross / std::sqrt(energy) : kNoValue;
        if (candidate > bestValue) {
            bestValue = candidate;
            best = j;
        }
    }

    AlignOutcome outcome;
    outcome.lagFrames = best;
    outcome.score = score;
    // The coarse margin and the refinement can both step outside the requested range, so it is
    // checked again. Lag and score are filled in even when found is false.
    outcome.found = score >= kConfidence && best >= minLagFrames && best <= maxLagFrames;
    return outcome;
}

int analyzeTake(TakeFileOps& ops, const char* referenceWav, const char* takeWav, std::int32_t refSkipMs,
                std::int32_t minLagMs, std::int32_t maxLagMs, TakeResult* out)
{
    if (!out)
        return PW_BAD_ARGUMENT;
    std::memset(out, 0, sizeof *out);
    if (!referenceWav || !takeWav)
        return PW_BAD_ARGUMENT;

    try {
        MonoSignal take;
        if (!readMonoWav(ops, takeWav, 0, take))
            return PW_FORMAT_NOT_SUPPORTED;
        const std::int64_t rate = take.sampleRate;
        // Uses the take's rate before the reference's is known; the rate check below rejects the
        // pair if they differ.
        const std::uint64_t skip = refSkipMs > 0 ? static_cast<std::uint64_t>(framesFromMs(refSkipMs, rate)) : 0;
        MonoSignal reference;
        if (!readMonoWav(ops, referenceWav, skip, reference))
            return PW_FORMAT_NOT_SUPPORTED;
        if (reference.sampleRate != take.sampleRate)
            return PW_FORMAT_NOT_SUPPORTED;

        const AlignOutcome outcome =
            alignTake(reference.samples.data(), reference.samples.size(), take.samples.data(), take.samples.size(),
                      take.sampleRate, framesFromMs(minLagMs, rate), framesFromMs(maxLagMs, rate));
        out->score = outcome.score;
        out->lagFrames = outcome.lagFrames;
        out->sampleRate = take.sampleRate;
        out->ok = outcome.found ? 1 : 0;
        return PW_OK;
    } catch (const std::bad_alloc&) {
        // Running out of memory shares the code for bad arguments, with the record zeroed. Other
        // exceptions pass through to the caller.
        std::memset(out, 0, sizeof *out);
        return PW_BAD_ARGUMENT;
    }
}

} // namespace pitchwell
