/*
 * Runs each block through three filters in series, each working on the output of the one before.
 */
#include "features/tuner/pitch/tuner_prefilter.h"

void TunerPrefilter::processInPlace(std::span<double> samples)
{
    m_highPass1.processInPlace(samples);
    m_highPass2.processInPlace(samples);
    m_lowPass.processInPlace(samples);
}

void TunerPrefilter::reset()
{
    m_highPass1.reset();
    m_highPass2.reset();
    m_lowPass.reset();
}
