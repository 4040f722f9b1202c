/*
 * Smooths the cents exponentially per note.
 */
#include "features/tuner/pitch/cents_smoother.h"

std::optional<double> CentsSmoother::add(bool hasNote, int midi, double cents)
{
    if (!hasNote) {
        reset();
        return std::nullopt;
    }
    // From 10, a reading of 20 on the same note gives 12.2.
    const double v = m_value && m_note == midi ? *m_value + (cents - *m_value) * kAlpha : cents;
    m_value = v;
    m_note = midi;
    return v;
}

void CentsSmoother::reset()
{
    m_value.reset();
    m_note.reset();
}
