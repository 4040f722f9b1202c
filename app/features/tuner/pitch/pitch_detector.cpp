/*
 * Finds the pitch of one frame by comparing the signal with itself at growing lags. The frame is
 * centred and gated by level, every lag is scored, one peak is taken per positive lobe, and the
 * chosen peak is refined between samples. Each stage can end the search with no pitch.
 */
#include "features/tuner/pitch/pitch_detector.h"

#include <algorithm>
#include <cmath>

PitchDetector::PitchDetector(double minFrequency, double maxFrequency, double clarityThreshold, double rmsGate)
    : m_minFrequency(minFrequency), m_maxFrequency(maxFrequency), m_clarityThreshold(clarityThreshold), m_rmsGate(rmsGate)
{
}

PitchResult PitchDetector::detect(std::span<const double> frame)
{
    const int n = static_cast<int>(frame.size());
    if (n < kMinFrame)
        return PitchResult::none();

    double mean = 0.0;
    for (double x : frame)
        mean += x;
    // Without the mean removed, a constant offset would count as level and as correlation.
    mean /= n;
    m_centred.resize(n);
    double energy = 0.0;
    for (int i = 0; i < n; ++i) {
        m_centred[i] = frame[i] - mean;
        energy += m_centred[i] * m_centred[i];
    }
    if (std::sqrt(energy / n) < m_rmsGate)
        return PitchResult::none();

    // The highest frequency sets the shortest lag: 1200 Hz gives 36, and 55 Hz gives 802 if the
    // frame is long enough.
    const int tauMin = std::clamp(static_cast<int>(std::floor(kSampleRate / m_maxFrequency)), 2, n - 1);
    const int tauMax = std::clamp(static_cast<int>(std::ceil(kSampleRate / m_minFrequency)), tauMin + 1, n - 1);

    const double* y = m_centred.data();
    m_nsdf.assign(tauMax + 1, 0.0);
    for (int tau = 2; tau <= tauMax; ++tau) {
        double r = 0.0;
        double m = 0.0;
        for (int i = 0; i < n - tau; ++i) {
            r += y[i] * y[i + tau];
            m += y[i] * y[i] + y[i + tau] * y[i + tau];
        }
        // The score is at most 1, for a perfect repeat; a stretch without energy scores 0 instead
        // of dividing by zero.
        m_nsdf[tau] = m > 0.0 ? 2.0 * r / m : 0.0;
    }
    const auto& nsdf = m_nsdf;

    // The lobe around lag 0 is no period.
    int tau = 2;
    while (tau < tauMax && nsdf[tau] > 0.0)
        ++tau;

    // One key maximum per positive lobe; a lobe still open at tauMax ends there without its
    // last lag being looked at.
    std::vector<int> keyMaxima;
    while (tau < tauMax) {
        if (!(nsdf[tau] > 0.0)) {
            ++tau;
            continue;
        }
        int best = tau;
        while (tau < tauMax && nsdf[tau] > 0.0) {
            if (nsdf[tau] > nsdf[best])
                best = tau;
            ++tau;
        }
        if (best >= tauMin)
            keyMaxima.push_back(best);
    }
    if (keyMaxima.empty())
        return PitchResult::none();

    double nMax = 0.0;
    for (int k : keyMaxima)
        nMax = std::max(nMax, nsdf[k]);
    if (nMax < m_clarityThreshold)
        return PitchResult::none();

    // Peaks of 0.85 at lag 100 and 0.9 at lag 200 give a limit of 0.81, so lag 100 wins: 441 Hz,
    // not 220.5. The best peak itself passes, so the search always finds one.
    const int chosen = *std::find_if(keyMaxima.begin(), keyMaxima.end(), [&](int k) { return nsdf[k] >= 0.9 * nMax; });

    double refined = chosen;
    if (chosen > 0 && chosen < tauMax) {
        // Fits a parabola through three scores: 0.8, 0.9, 0.7 move the lag by about -0.17.
        const double left = nsdf[chosen - 1];
        const double right = nsdf[chosen + 1];
        const double a = left - 2.0 * nsdf[chosen] + right;
        if (a != 0.0)
            refined = chosen + 0.5 * (left - right) / a;
    }
    if (refined <= 0.0)
        return PitchResult::none();
    return {kSampleRate / refined, nsdf[chosen]};
}
