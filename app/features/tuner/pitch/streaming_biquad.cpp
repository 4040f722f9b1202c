/*
 * Derives high-pass and low-pass coefficients from a cutoff and applies them sample by sample,
 * carrying two state values between calls.
 */
#include "features/tuner/pitch/streaming_biquad.h"

#include <cmath>
#include <numbers>

namespace {

struct Angles {
    double cosW0;
    double alpha;
    double a0;
};

// Both filters share these terms. The factories divide by a0, so processInPlace needs no division.
Angles anglesOf(double cutoffHz)
{
    const double w0 = 2.0 * std::numbers::pi * cutoffHz / StreamingBiquad::kSampleRate;
    // The divisor is 2·Q written out, as the coefficient table has it.
    const double alpha = std::sin(w0) / 1.414;
    return {std::cos(w0), alpha, 1.0 + alpha};
}

} // namespace

StreamingBiquad::StreamingBiquad(double b0, double b1, double b2, double a1, double a2)
    : m_b0(b0), m_b1(b1), m_b2(b2), m_a1(a1), m_a2(a2)
{
}

StreamingBiquad StreamingBiquad::highPass(double cutoffHz)
{
    const auto [c, alpha, a0] = anglesOf(cutoffHz);
    return StreamingBiquad((1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0);
}

StreamingBiquad StreamingBiquad::lowPass(double cutoffHz)
{
    const auto [c, alpha, a0] = anglesOf(cutoffHz);
    // The coefficients give a steady input a gain of 1; in highPass the b terms sum to 0, which
    // blocks it.
    return StreamingBiquad((1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0);
}

void StreamingBiquad::processInPlace(std::span<double> samples)
{
    for (double& x : samples) {
        const double y = m_b0 * x + m_z1;
        // m_z1 takes the old m_z2, so it must be updated first.
        m_z1 = m_b1 * x - m_a1 * y + m_z2;
        m_z2 = m_b2 * x - m_a2 * y;
        x = y;
    }
}

void StreamingBiquad::reset()
{
    m_z1 = 0.0;
    m_z2 = 0.0;
}
