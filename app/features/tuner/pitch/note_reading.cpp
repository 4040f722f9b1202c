/*
 * Rounds the frequency to a whole note number, then measures cents from that note's pitch.
 */
#include "features/tuner/pitch/note_reading.h"

#include <cmath>

NoteReading NoteReading::fromFrequency(double f, double a4)
{
    const double m = std::round(12.0 * std::log2(f / a4) + 69.0);
    const double target = a4 * std::pow(2.0, (m - 69.0) / 12.0);
    return {1200.0 * std::log2(f / target), target};
}
