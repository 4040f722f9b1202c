#pragma once

#include "features/tuner/pitch/streaming_biquad.h"

#include <span>

// Removes rumble below the lowest guitar string and hiss above the tuner's range before framing:
// two 58 Hz high-pass sections, then an 1800 Hz low-pass, each running on across blocks.
class TunerPrefilter
{
public:
    static constexpr double kHighPassHz = 58.0;
    static constexpr double kLowPassHz = 1800.0;

    void processInPlace(std::span<double> samples);
    void reset();

private:
    StreamingBiquad m_highPass1 = StreamingBiquad::highPass(kHighPassHz);
    StreamingBiquad m_highPass2 = StreamingBiquad::highPass(kHighPassHz);
    StreamingBiquad m_lowPass = StreamingBiquad::lowPass(kLowPassHz);
};
