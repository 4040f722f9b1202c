#pragma once
// The normalised square difference function of one analysis window (McLeod's method): with x the
// window less its mean, for every lag τ from 2 to the longest lag
//     NSDF[τ] = 2·Σ x[j]·x[j+τ] ÷ Σ (x[j]² + x[j+τ]²),  j = 0 … N − τ − 1  (0 when the divisor is not positive).
// The direct sums cost N × lags multiply-adds per window. analyse() gets the same values from
// spectra instead: the lag products of a window made of halves a and b are
//     autocorrelation(a) + autocorrelation(b) + cross terms of a with b,
// which a single inverse FFT of |A|² + |B|² + (−1)^k·B·conj(A) yields for lags up to N / 2 (the
// spectra taken over N points, each half zero-padded). Consecutive windows overlap by half, so a
// half's spectrum is computed once and serves two windows. The divisors come from running sums.

#include "real_fft.h"

#include <vector>

namespace pitchwell {

class Nsdf {
public:
    // Allocates: windows of `windowLength` samples (a power of two, at least 8) and lags up to
    // `longestLag` (below windowLength).
    void prepare(int windowLength, int longestLag);

    // Analyses `window` (windowLength samples) and answers the RMS of the window less its mean.
    // When that is at least `minRms`, values() holds NSDF[0 … longestLag] (lags 0 and 1 as 0);
    // otherwise values() is not updated. Never allocates.
    double analyse(const float* window, double minRms);

    const double* values() const { return m_values.data(); }
    int windowLength() const { return m_length; }
    int longestLag() const { return m_longestLag; }

    // The defining sums, computed directly; `out` receives NSDF[0 … longestLag] (lags 0 and 1 as 0).
    static void direct(const float* window, int windowLength, int longestLag, double* out);

private:
    // The spectrum of `half` (windowLength / 2 samples) zero-padded to windowLength.
    void halfSpectrum(const float* half, double* re, double* im);

    int m_length = 0;
    int m_longestLag = 0;
    RealFft m_fft;
    std::vector<double> m_x;        // the window less its mean, for the direct sums
    std::vector<double> m_values;   // NSDF by lag
    std::vector<double> m_pad;      // FFT input: one half, then zeros
    std::vector<double> m_products; // Σ x[j]·x[j+τ] by lag τ (and beyond)
    std::vector<double> m_aRe, m_aIm, m_bRe, m_bIm; // spectra of the raw halves
    std::vector<double> m_boxRe, m_boxIm;            // spectrum of a half of ones (the mean's part)
    std::vector<double> m_sumRe, m_sumIm;            // the combined spectrum
    std::vector<float> m_lastHalf;  // the previous window's second half, whose spectrum is m_b
    bool m_haveLastHalf = false;
};

} // namespace pitchwell
