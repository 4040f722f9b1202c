#pragma once

#include "features/tuner/pitch/pitch_result.h"

#include <span>
#include <vector>

// Normalised square difference pitch detection in the time domain: the first key maximum within
// 0.9 of the best one wins, which keeps a strong second period from being read an octave low.
class PitchDetector
{
public:
    static constexpr double kSampleRate = 44'100.0;
    static constexpr int kMinFrame = 256;

    PitchDetector(double minFrequency, double maxFrequency, double clarityThreshold = 0.6, double rmsGate = 0.0025);

    PitchResult detect(std::span<const double> frame);

    double minFrequency() const { return m_minFrequency; }
    double maxFrequency() const { return m_maxFrequency; }

private:
    double m_minFrequency;
    double m_maxFrequency;
    double m_clarityThreshold;
    double m_rmsGate;
    // Reused between frames so detection allocates only when the frame grows.
    std::vector<double> m_centred;
    std::vector<double> m_nsdf;
};
