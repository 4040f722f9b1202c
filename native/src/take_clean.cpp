/*
 * Subtracts from a recorded take whatever a linear filter of a reference signal can explain.
 * cleanTake reads both WAV files, hands the samples to cancelBleed and writes the take back only
 * if its level fell. cancelBleed gets a clock ratio from estimateDrift, reads the reference
 * through AlignedReference, sums correlations over the take and solves for the filter with
 * solveConjugateGradient on a ToeplitzOperator. The caller's lag must already be roughly right,
 * since the drift search and the filter cover only a limited range around it.
 */
#include "take_clean.h"

#include "pitchwell.h"
#include "real_fft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace pitchwell {

namespace {

constexpr std::size_t kTaps = 2048;
// Tap 256 of the filter stands for a leak arriving exactly at the lag, so the taps before it cover
// a leak up to 256 frames earlier and the taps up to 2047 one up to 1791 frames later.
constexpr std::int64_t kPreDelay = 256;
constexpr std::size_t kMinTake = 8192;
constexpr std::size_t kSegment = 131072;
constexpr int kSegmentFft = 262144;
constexpr int kToeplitzFft = 8192;
// Equals kToeplitzFft less kTaps: each 8192-point transform yields 6144 output samples free of
// wrap-around, so the three constants have to change together.
constexpr std::size_t kBlock = 6144;

constexpr std::size_t kDriftMinTake = 393216;
constexpr std::size_t kDriftWindow = 131072;
constexpr std::size_t kDriftExcerpt = 135168;
constexpr int kDriftFft = 262144;

// Cross power reduced to unit magnitude per bin, as the alignment does.
void phat(std::vector<double>& re, std::vector<double>& im, const std::vector<double>& rRe, const std::vector<double>& rIm)
{
    for (std::size_t k = 0; k < re.size(); ++k) {
        const double cr = re[k] * rRe[k] + im[k] * rIm[k];
        const double ci = im[k] * rRe[k] - re[k] * rIm[k];
        const float m = std::hypot(static_cast<float>(cr), static_cast<float>(ci));
        re[k] = m > 1e-12f ? cr / m : 0.0;
        im[k] = m > 1e-12f ? ci / m : 0.0;
    }
}

// Multiplies a by conj(b) per bin, in place.
void timesConj(std::vector<double>& re, std::vector<double>& im, const std::vector<double>& bRe,
               const std::vector<double>& bIm)
{
    for (std::size_t k = 0; k < re.size(); ++k) {
        const double cr = re[k] * bRe[k] + im[k] * bIm[k];
        const double ci = im[k] * bRe[k] - re[k] * bIm[k];
        re[k] = cr;
        im[k] = ci;
    }
}

double dot(const std::vector<double>& a, const std::vector<double>& b)
{
    double s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        s += a[i] * b[i];
    return s;
}

// The reference as the take sees it: shifted by the lag less the pre-delay, resampled under drift.
class AlignedReference {
public:
    AlignedReference(const std::vector<float>& reference, std::int64_t lagFrames, double drift)
        : m_ref(reference), m_shift(lagFrames - kPreDelay), m_drift(drift)
    {
    }

    float operator()(std::int64_t x) const
    {
        // Without drift the frames are read unchanged. With a drift of 1e-4, take frame 1000000
        // reads the reference about 100 frames earlier than it would without, while frame 0 does
        // not move.
        if (m_drift != 0.0)
            return catmullRomAt(m_ref.data(), m_ref.size(),
                                static_cast<double>(x) / (1.0 + m_drift) - static_cast<double>(m_shift));
        const std::int64_t i = x - m_shift;
        return i >= 0 && i < static_cast<std::int64_t>(m_ref.size()) ? m_ref[static_cast<std::size_t>(i)] : 0.f;
    }

private:
    const std::vector<float>& m_ref;
    std::int64_t m_shift;
    double m_drift;
};

} // namespace

float catmullRomAt(const float* signal, std::size_t frames, double position)
{
    // A plain cast would round toward zero; position -0.25 has to give frame -1 and t = 0.75.
    const double floor = std::floor(position);
    const double t = position - floor;
    const std::int64_t i0 = static_cast<std::int64_t>(floor);
    auto at = [&](std::int64_t i) {
        return i >= 0 && i < static_cast<std::int64_t>(frames) ? static_cast<double>(signal[i]) : 0.0;
    };
    const double ym = at(i0 - 1), y0 = at(i0), y1 = at(i0 + 1), y2 = at(i0 + 2);
    return static_cast<float>(0.5 * (2 * y0 + (y1 - ym) * t + (2 * ym - 5 * y0 + 4 * y1 - y2) * t * t +
                                     (3 * y0 - ym - 3 * y1 + y2) * t * t * t));
}

std::vector<DriftPoint> measureDriftPoints(const float* reference, std::size_t referenceFrames, const float* take,
                                           std::size_t takeFrames, std::int64_t lagFrames, double scale)
{
    std::vector<DriftPoint> points;
    if (takeFrames < kDriftMinTake)
        return points;
    // The length check above ensures at least 3 windows, so windows - 1 is never zero. A take of
    // 393216 frames gets windows at 0, 131072 and 262144; a long take keeps 8 windows, spread
    // further apart.
    const std::size_t windows = std::min<std::size_t>(takeFrames / kDriftWindow, 8);
    const std::size_t step = (takeFrames - kDriftWindow) / (windows - 1);

    RealFft fft;
    fft.prepare(kDriftFft);
    const std::size_t bins = static_cast<std::size_t>(fft.bins());
    std::vector<double> buffer(kDriftFft), tRe(bins), tIm(bins), rRe(bins), rIm(bins);
    for (std::size_t w = 0; w < windows; ++w) {
        const std::int64_t b = static_cast<std::int64_t>(step * w);
        std::fill(buffer.begin(), buffer.end(), 0.0);
        std::copy(take + b, take + b + kDriftWindow, buffer.begin());
        fft.forward(buffer.data(), tRe.data(), tIm.data());
        std::fill(buffer.begin(), buffer.end(), 0.0);
        for (std::size_t j = 0; j < kDriftExcerpt; ++j) {
            // The excerpt begins 2048 frames before the place the lag predicts, so a window that
            // fits the lag exactly peaks at correlation lag -2048, the middle of the searched
            // range.
            const std::int64_t pos = b + static_cast<std::int64_t>(j) - lagFrames - 2048;
            if (scale > 0.0)
                buffer[j] = catmullRomAt(reference, referenceFrames, static_cast<double>(pos) * scale);
            else if (pos >= 0 && pos < static_cast<std::int64_t>(referenceFrames))
                buffer[j] = reference[pos];
        }
        fft.forward(buffer.data(), rRe.data(), rIm.data());
        phat(tRe, tIm, rRe, rIm);
        fft.inverse(tRe.data(), tIm.data(), buffer.data());
        auto corr = [&](std::int64_t k) { return buffer[static_cast<std::size_t>(k == 0 ? 0 : kDriftFft + k)]; };

        double peak = -1e30;
        std::int64_t peakLag = -4096;
        for (std::int64_t k = -4096; k <= 0; ++k) {
            if (corr(k) > peak) {
                peak = corr(k);
                peakLag = k;
            }
        }
        // A peak on the border may belong to a maximum outside the range, and the interpolation
        // below needs a neighbour on either side.
        if (peakLag <= -4096 || peakLag >= 0)
            continue;
        std::int64_t count = 0;
        double sum = 0.0, sumSquares = 0.0;
        for (std::int64_t k = -4096; k <= 0; ++k) {
            // The 64 lags on either side of the peak stay out of the statistics, so the peak does
            // not raise the background it is measured against.
            if (std::llabs(k - peakLag) > 64) {
                ++count;
                sum += corr(k);
                sumSquares += corr(k) * corr(k);
            }
        }
        if (count < 64)
            continue;
        const double mean = sum / static_cast<double>(count);
        const double variance = std::max(sumSquares / static_cast<double>(count) - mean * mean, 1e-20);
        // The peak must stand 8 standard deviations above the other lags; a window without a clear
        // match adds no point rather than a random one.
        if ((peak - mean) / std::sqrt(variance) < 8.0)
            continue;
        const double ym = corr(peakLag - 1), yp = corr(peakLag + 1);
        const double h = ym - 2 * peak + yp;
        // Vertex of the parabola through the three values: 0.4, 1.0 and 0.6 give h = -1.0 and
        // delta = 0.1, toward the larger neighbour.
        const double delta = h == 0.0 ? 0.0 : std::clamp(0.5 * (ym - yp) / h, -0.5, 0.5);
        // The position is the window's centre. Adding 2048 undoes the early start, so a positive
        // offset means the take runs later than the lag says.
        points.push_back({static_cast<double>(b + 65536), static_cast<double>(peakLag + 2048) + delta});
    }
    return points;
}

double theilSenSlope(const std::vector<DriftPoint>& points)
{
    if (points.size() < 3)
        return 0.0;
    std::vector<double> slopes;
    // Each pair of points gives a slope, so one wrong window among 8 touches 7 of the 28 slopes
    // and hardly moves the median. Pairs at nearly the same position are left out to avoid
    // dividing by zero.
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = i + 1; j < points.size(); ++j)
            if (std::abs(points[j].position - points[i].position) > 1.0)
                slopes.push_back((points[j].offset - points[i].offset) / (points[j].position - points[i].position));
    if (slopes.empty())
        return 0.0;
    std::sort(slopes.begin(), slopes.end());
    return slopes[slopes.size() / 2];
}

double estimateDrift(const float* reference, std::size_t referenceFrames, const float* take, std::size_t takeFrames,
                     std::int64_t lagFrames)
{
    const double f = theilSenSlope(measureDriftPoints(reference, referenceFrames, take, takeFrames, lagFrames));
    if (std::abs(f) < 4e-6 || std::abs(f) > 4e-4)
        return 0.0;
    // The second pass compares against the reference resampled by f and so measures what f left
    // over. With f = 1e-4 and m = 3e-6 the result is 1.03e-4; a remainder above 2e-5 is discarded
    // and f stands alone.
    double m = theilSenSlope(measureDriftPoints(reference, referenceFrames, take, takeFrames, lagFrames, 1.0 / (1.0 + f)));
    if (std::abs(m) > 2e-5)
        m = 0.0;
    const double g = f + m;
    return std::abs(g) > 4e-4 ? 0.0 : g;
}

ToeplitzOperator::ToeplitzOperator(const std::vector<double>& rxx, double lambda) : m_lambda(lambda)
{
    // The Toeplitz matrix is embedded in a circulant one, whose product is a multiplication of
    // spectra. The row goes in forwards from index 0 and mirrored at the end, so c[8191] = rxx[1]
    // serves the entries on the other side of the diagonal. rxx needs at least 2048 entries.
    std::vector<double> c(kToeplitzFft, 0.0);
    for (std::size_t m = 0; m < kTaps; ++m)
        c[m] = rxx[m];
    for (std::size_t m = 1; m < kTaps; ++m)
        c[kToeplitzFft - m] = rxx[m];
    RealFft fft;
    fft.prepare(kToeplitzFft);
    m_re.resize(static_cast<std::size_t>(fft.bins()));
    m_im.resize(m_re.size());
    fft.forward(c.data(), m_re.data(), m_im.data());
}

std::vector<double> ToeplitzOperator::apply(const std::vector<double>& x) const
{
    RealFft fft;
    fft.prepare(kToeplitzFft);
    std::vector<double> buffer(kToeplitzFft, 0.0);
    // The zeros behind x keep the circular product equal to the matrix product in the first 2048
    // results; the rest is dropped.
    std::copy(x.begin(), x.end(), buffer.begin());
    std::vector<double> re(m_re.size()), im(m_re.size());
    fft.forward(buffer.data(), re.data(), im.data());
    for (std::size_t k = 0; k < re.size(); ++k) {
        const double r = re[k] * m_re[k] - im[k] * m_im[k];
        const double i = re[k] * m_im[k] + im[k] * m_re[k];
        re[k] = r;
        im[k] = i;
    }
    fft.inverse(re.data(), im.data(), buffer.data());
    std::vector<double> y(x.size());
    for (std::size_t m = 0; m < x.size(); ++m)
        y[m] = buffer[m] + m_lambda * x[m];
    return y;
}

std::vector<double> solveConjugateGradient(const ToeplitzOperator& op, const std::vector<double>& rxy)
{
    std::vector<double> h(rxy.size(), 0.0);
    std::vector<double> r = rxy;
    std::vector<double> p = rxy;
    double rho = dot(r, r);
    if (rho < 1e-30)
        return h;
    // rho is a squared length, so 1e-14 means the residual has shrunk to 1e-7 of its start. The
    // cap of 96 iterations bounds the work when that is not reached.
    const double tolerance = 1e-14 * rho;
    for (int iteration = 0; rho > tolerance && iteration < 96; ++iteration) {
        const std::vector<double> q = op.apply(p);
        const double pi = dot(p, q);
        // A positive definite operator gives a positive value here; if rounding has broken that,
        // the filter found so far is kept.
        if (pi <= 0.0)
            break;
        const double alpha = rho / pi;
        for (std::size_t i = 0; i < h.size(); ++i) {
            h[i] += alpha * p[i];
            r[i] -= alpha * q[i];
        }
        const double next = dot(r, r);
        for (std::size_t i = 0; i < p.size(); ++i)
            p[i] = (next / rho) * p[i] + r[i];
        rho = next;
    }
    return h;
}

BleedOutcome cancelBleed(const std::vector<float>& reference, std::vector<float>& take, std::int64_t lagFrames,
                         bool forceNoDrift)
{
    if (take.size() < kMinTake || reference.empty())
        return {};
    const double drift =
        forceNoDrift ? 0.0 : estimateDrift(reference.data(), reference.size(), take.data(), take.size(), lagFrames);
    const AlignedReference a(reference, lagFrames, drift);
    const std::int64_t frames = static_cast<std::int64_t>(take.size());

    std::vector<double> rxx(kTaps, 0.0), rxy(kTaps, 0.0);
    {
        RealFft fft;
        fft.prepare(kSegmentFft);
        const std::size_t bins = static_cast<std::size_t>(fft.bins());
        std::vector<double> buffer(kSegmentFft), rRe(bins), rIm(bins), wRe(bins), wIm(bins);
        for (std::int64_t t = 0; t < frames; t += static_cast<std::int64_t>(kSegment)) {
            const std::int64_t i = std::min<std::int64_t>(frames - t, kSegment);
            // The overhang of up to 2048 frames counts products that cross a segment border, so
            // the sums match one correlation over the entire take. With 200000 frames the first
            // round has i = 131072 and k = 133120, the second 68928 for both.
            const std::int64_t k = std::min<std::int64_t>(frames - t, i + static_cast<std::int64_t>(kTaps));
            std::fill(buffer.begin(), buffer.end(), 0.0);
            for (std::int64_t j = 0; j < i; ++j)
                buffer[static_cast<std::size_t>(j)] = a(t + j);
            fft.forward(buffer.data(), rRe.data(), rIm.data());

            std::fill(buffer.begin(), buffer.end(), 0.0);
            std::copy(take.begin() + t, take.begin() + t + k, buffer.begin());
            fft.forward(buffer.data(), wRe.data(), wIm.data());
            timesConj(wRe, wIm, rRe, rIm);
            fft.inverse(wRe.data(), wIm.data(), buffer.data());
            for (std::size_t m = 0; m < kTaps; ++m)
                rxy[m] += buffer[m];

            std::fill(buffer.begin(), buffer.end(), 0.0);
            for (std::int64_t j = 0; j < k; ++j)
                buffer[static_cast<std::size_t>(j)] = a(t + j);
            fft.forward(buffer.data(), wRe.data(), wIm.data());
            timesConj(wRe, wIm, rRe, rIm);
            fft.inverse(wRe.data(), wIm.data(), buffer.data());
            for (std::size_t m = 0; m < kTaps; ++m)
                rxx[m] += buffer[m];
        }
    }
    // rxx[0] is the energy of the aligned reference over the take. Near zero there is nothing to
    // solve for, and the take is still unchanged here.
    if (rxx[0] < 1e-9)
        return {BleedOutcome::Silent, 0.0};

    const ToeplitzOperator op(rxx, 2e-5 * rxx[0]);
    const std::vector<double> h = solveConjugateGradient(op, rxy);

    RealFft fft;
    fft.prepare(kToeplitzFft);
    const std::size_t bins = static_cast<std::size_t>(fft.bins());
    std::vector<double> buffer(kToeplitzFft, 0.0), hRe(bins), hIm(bins), xRe(bins), xIm(bins);
    for (std::size_t m = 0; m < kTaps; ++m)
        buffer[m] = static_cast<float>(h[m]);
    fft.forward(buffer.data(), hRe.data(), hIm.data());

    double before = 0.0, after = 0.0;
    for (std::int64_t s = 0; s < frames; s += static_cast<std::int64_t>(kBlock)) {
        const std::int64_t n = std::min<std::int64_t>(kBlock, frames - s);
        // Each block is preceded by 2048 earlier reference frames as filter history. The first
        // 2047 results contain wrap-around, which is why the subtraction reads from index kTaps
        // on.
        for (std::int64_t j = 0; j < kToeplitzFft; ++j)
            buffer[static_cast<std::size_t>(j)] = a(s - static_cast<std::int64_t>(kTaps) + j);
        // A block where the reference is all but silent is still filtered but does not count
        // toward the reduction, as the take's own sound there would dilute the figure.
        float energy = 0.f;
        for (std::int64_t j = 0; j < n; ++j)
            energy += a(s + j) * a(s + j);
        fft.forward(buffer.data(), xRe.data(), xIm.data());
        for (std::size_t k = 0; k < bins; ++k) {
            const double r = xRe[k] * hRe[k] - xIm[k] * hIm[k];
            const double i = xRe[k] * hIm[k] + xIm[k] * hRe[k];
            xRe[k] = r;
            xIm[k] = i;
        }
        fft.inverse(xRe.data(), xIm.data(), buffer.data());
        for (std::int64_t j = 0; j < n; ++j) {
            float& sample = take[static_cast<std::size_t>(s + j)];
            const double old = sample;
            sample -= static_cast<float>(buffer[kTaps + static_cast<std::size_t>(j)]);
            if (energy > 1e-8f) {
                before += old * old;
                after += static_cast<double>(sample) * sample;
            }
        }
    }
    // Energies of 4 before and 1 after give about 6.02 dB. A negative figure means the take got
    // louder, and cleanTake then writes nothing.
    const double reduction = before > 1e-12 && after > 1e-12 ? 10.0 * std::log10(before / after) : 0.0;
    return {BleedOutcome::Cleaned, reduction};
}

int cleanTake(TakeFileOps& ops, const char* referenceWav, const char* takeWav, std::int32_t refSkipMs,
              std::int64_t lagFrames, TakeResult* out)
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
        // The take is read first because its rate converts the skip: 250 ms at 48000 Hz is 12000
        // frames. The 64-bit product matters, as 60000 ms gives 2880000000 before the division,
        // more than a signed 32-bit value holds.
        const std::uint64_t skip =
            refSkipMs > 0 ? static_cast<std::uint64_t>(std::int64_t{refSkipMs} * take.sampleRate / 1000) : 0;
        MonoSignal reference;
        if (!readMonoWav(ops, referenceWav, skip, reference) || reference.sampleRate != take.sampleRate)
            return PW_FORMAT_NOT_SUPPORTED;

        const BleedOutcome outcome = cancelBleed(reference.samples, take.samples, lagFrames);
        if (outcome.kind == BleedOutcome::Refused)
            return PW_BAD_ARGUMENT;
        // A silent reference or a pass that removed nothing keeps the file as it is.
        const bool rewrite = outcome.kind == BleedOutcome::Cleaned && outcome.reductionDb > 0.0;
        if (rewrite &&
            !replaceTakeWav(ops, takeWav, take.samples.data(), take.samples.size(), take.sampleRate))
            return PW_FORMAT_NOT_SUPPORTED;
        // Filled in only after the rewrite has succeeded or was not needed, so a failed rewrite
        // leaves the zeros set at the start.
        out->reductionDb = outcome.reductionDb;
        out->lagFrames = lagFrames;
        out->sampleRate = take.sampleRate;
        out->ok = outcome.kind == BleedOutcome::Silent || rewrite ? 1 : 0;
        return PW_OK;
    } catch (const std::bad_alloc&) {
        std::memset(out, 0, sizeof *out);
        return PW_BAD_ARGUMENT;
    }
}

} // namespace pitchwell
