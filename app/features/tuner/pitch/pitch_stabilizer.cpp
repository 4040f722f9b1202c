/*
 * Judges each pitch against the median of a short history that already includes it.
 */
#include "features/tuner/pitch/pitch_stabilizer.h"

#include <algorithm>
#include <cmath>

PitchResult PitchStabilizer::process(PitchResult result)
{
    if (!result.hasPitch()) {
        if (++m_misses >= kMissesToForget)
            m_history.clear();
        return result;
    }
    m_misses = 0;
    m_history.push_back(result.frequency);
    if (m_history.size() > kHistory)
        m_history.erase(m_history.begin());

    std::vector<double> sorted = m_history;
    std::sort(sorted.begin(), sorted.end());
    // With an even count this is the upper of the two middle values.
    const double median = sorted[sorted.size() / 2];

    // With a history of 220 Hz, a sudden 440 Hz is 1200 cents off and returns 220 with the new
    // frame's clarity.
    if (std::abs(1200.0 * std::log2(result.frequency / median)) > kOutlierCents)
        return {median, result.clarity};
    return result;
}

void PitchStabilizer::reset()
{
    m_history.clear();
    m_misses = 0;
}
