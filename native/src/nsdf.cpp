#include "nsdf.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace pitchwell {

namespace {

// Mean-free copy of the window into `x`; answers the mean.
double removeMean(const float* window, int length, double* x)
{
    double sum = 0.0;
    for (int j = 0; j < length; ++j)
        sum += window[j];
    const double mean = sum / length;
    for (int j = 0; j < length; ++j)
        x[j] = window[j] - mean;
    return mean;
}

void directSums(const double* x, int length, int longestLag, double* out)
{
    out[0] = 0.0;
    if (longestLag >= 1)
        out[1] = 0.0;
    for (int lag = 2; lag <= longestLag; ++lag) {
        double products = 0.0;
        double squares = 0.0;
        for (int j = 0; j < length - lag; ++j) {
            products += x[j] * x[j + lag];
            squares += x[j] * x[j] + x[j + lag] * x[j + lag];
        }
        out[lag] = squares > 0.0 ? 2.0 * products / squares : 0.0;
    }
}

} // namespace

void Nsdf::prepare(int windowLength, int longestLag)
{
    m_length = windowLength;
    m_longestLag = longestLag;
    const int half = windowLength / 2;
    m_fft.prepare(windowLength);
    const int bins = m_fft.bins();
    m_x.assign(windowLength, 0.0);
    m_products.assign(windowLength, 0.0);
    m_values.assign(longestLag + 1, 0.0);
    m_pad.assign(windowLength, 0.0);
    for (auto* v : {&m_aRe, &m_aIm, &m_bRe, &m_bIm, &m_boxRe, &m_boxIm, &m_sumRe, &m_sumIm})
        v->assign(bins, 0.0);
    m_lastHalf.assign(half, 0.0f);
    m_haveLastHalf = false;

    for (int j = 0; j < windowLength; ++j)
        m_pad[j] = j < half ? 1.0 : 0.0;
    m_fft.forward(m_pad.data(), m_boxRe.data(), m_boxIm.data());
}

void Nsdf::halfSpectrum(const float* half, double* re, double* im)
{
    // The second half of m_pad stays zero from prepare() on.
    const int h = m_length / 2;
    for (int j = 0; j < h; ++j)
        m_pad[j] = half[j];
    m_fft.forward(m_pad.data(), re, im);
}

double Nsdf::analyse(const float* window, double minRms)
{
    const int n = m_length;
    const int half = n / 2;

    // Spectra of the raw halves, kept current even for quiet windows so that the next window can
    // reuse its first half's.
    if (m_haveLastHalf && std::memcmp(window, m_lastHalf.data(), sizeof(float) * half) == 0) {
        std::swap(m_aRe, m_bRe);
        std::swap(m_aIm, m_bIm);
    } else {
        halfSpectrum(window, m_aRe.data(), m_aIm.data());
    }
    halfSpectrum(window + half, m_bRe.data(), m_bIm.data());
    std::memcpy(m_lastHalf.data(), window + half, sizeof(float) * half);
    m_haveLastHalf = true;

    // Bin 0 holds the sums of the halves. Four partial sums keep the additions independent.
    const double mean = (m_aRe[0] + m_bRe[0]) / n;
    double partial[4] = {0.0, 0.0, 0.0, 0.0};
    for (int j = 0; j < n; j += 4) {
        for (int k = 0; k < 4; ++k) {
            const double x = window[j + k] - mean;
            partial[k] += x * x;
        }
    }
    const double total = (partial[0] + partial[1]) + (partial[2] + partial[3]);
    const double rms = std::sqrt(total / n);
    if (rms < minRms)
        return rms;
    if (m_longestLag > half) {
        // Beyond half a window the cross terms wrap around; no checked range gets here.
        removeMean(window, n, m_x.data());
        directSums(m_x.data(), n, m_longestLag, m_values.data());
        return rms;
    }

    // Spectra of the mean-free halves: a half less the mean is the raw half less the mean times a
    // half of ones.
    const int bins = m_fft.bins();
    const double* __restrict aRe = m_aRe.data();
    const double* __restrict aIm = m_aIm.data();
    const double* __restrict bRe = m_bRe.data();
    const double* __restrict bIm = m_bIm.data();
    const double* __restrict boxRe = m_boxRe.data();
    const double* __restrict boxIm = m_boxIm.data();
    double* __restrict sumRe = m_sumRe.data();
    double* __restrict sumIm = m_sumIm.data();
    // (−1)^k moves the cross-correlation of b with a by half a window onto the right lags.
    const auto combine = [&](int k, double sign) {
        const double ar = aRe[k] - mean * boxRe[k];
        const double ai = aIm[k] - mean * boxIm[k];
        const double br = bRe[k] - mean * boxRe[k];
        const double bi = bIm[k] - mean * boxIm[k];
        sumRe[k] = ar * ar + ai * ai + br * br + bi * bi + sign * (br * ar + bi * ai);
        sumIm[k] = sign * (bi * ar - br * ai);
    };
    // bins is odd: pairs of an even and an odd bin, then the last (even) one.
    for (int k = 0; k + 1 < bins; k += 2) {
        combine(k, 1.0);
        combine(k + 1, -1.0);
    }
    combine(bins - 1, 1.0);
    m_fft.inverse(sumRe, sumIm, m_products.data());

    // Divisor of lag τ: twice the energy less the τ first and the τ last squares. The running sums
    // go first, the divisions after them, so that these need not wait for each other.
    double* __restrict values = m_values.data();
    const double* __restrict products = m_products.data();
    double head = 0.0;
    double tail = 0.0;
    for (int lag = 1; lag <= m_longestLag; ++lag) {
        const double first = window[lag - 1] - mean;
        const double last = window[n - lag] - mean;
        head += first * first;
        tail += last * last;
        values[lag] = (total - head) + (total - tail);
    }
    values[0] = 0.0;
    values[1] = 0.0;
    for (int lag = 2; lag <= m_longestLag; ++lag) {
        const double squares = values[lag];
        values[lag] = squares > 0.0 ? 2.0 * products[lag] / squares : 0.0;
    }
    return rms;
}

void Nsdf::direct(const float* window, int windowLength, int longestLag, double* out)
{
    std::vector<double> x(windowLength);
    removeMean(window, windowLength, x.data());
    directSums(x.data(), windowLength, longestLag, out);
}

} // namespace pitchwell
