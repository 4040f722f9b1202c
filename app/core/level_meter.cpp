/*
 * Converts a linear peak level to a meter position that is linear in decibels.
 */
#include "core/level_meter.h"

#include <algorithm>
#include <cmath>

double levelToMeter(double level)
{
    // Written negated so that NaN, which fails every comparison, also reads as empty.
    if (!(level > 0.001))
        return 0.0;
    const double x = std::min(level, 1.0);
    return std::clamp((20.0 * std::log10(x) + 60.0) / 60.0, 0.0, 1.0);
}
