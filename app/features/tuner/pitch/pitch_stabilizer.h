#pragma once

#include "features/tuner/pitch/pitch_result.h"

#include <vector>

// Replaces octave jumps and other outliers by the median of the last five pitches; two frames
// without pitch keep that history (a pluck's attack), the third forgets it.
class PitchStabilizer
{
public:
    static constexpr std::size_t kHistory = 5;
    static constexpr int kMissesToForget = 3;
    static constexpr double kOutlierCents = 80.0;

    PitchResult process(PitchResult result);
    void reset();

    const std::vector<double>& history() const { return m_history; }

private:
    std::vector<double> m_history; // oldest first
    int m_misses = 0;
};
