#pragma once

#include <span>

// One second-order section in transposed direct form II whose state runs on from block to block,
// so a stream filtered block by block equals the stream filtered whole.
class StreamingBiquad
{
public:
    static constexpr double kSampleRate = 44'100.0;
    static constexpr double kQ = 0.707;

    // The two fixed sections of the tuner's prefilter (Q 0.707 at 44.1 kHz).
    static StreamingBiquad highPass(double cutoffHz);
    static StreamingBiquad lowPass(double cutoffHz);

    void processInPlace(std::span<double> samples);
    void reset();

    double b0() const { return m_b0; }
    double b1() const { return m_b1; }
    double b2() const { return m_b2; }
    double a1() const { return m_a1; }
    double a2() const { return m_a2; }

private:
    StreamingBiquad(double b0, double b1, double b2, double a1, double a2);

    double m_b0, m_b1, m_b2, m_a1, m_a2;
    double m_z1 = 0.0;
    double m_z2 = 0.0;
};
