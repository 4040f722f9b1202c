/*
 * Pure value functions: each takes an HSL copy and returns the changed copy, so calls nest without
 * touching the source.
 */
#include "kit/theme/colour/seed_ops.h"

#include <algorithm>
#include <cmath>

Hsl bandClamp(Hsl hsl)
{
    if (hsl.saturation >= 0.28)
        hsl.saturation = std::clamp(hsl.saturation, 0.28, 0.46);
    hsl.lightness = std::clamp(hsl.lightness, 0.0, 0.42);
    return hsl;
}

Hsl deepen(Hsl hsl)
{
    hsl.saturation = std::clamp(hsl.saturation * 0.85, 0.0, 0.46);
    hsl.lightness = std::clamp(hsl.lightness * 0.82, 0.0, 0.40);
    return hsl;
}

Hsl hueShift(Hsl hsl, double degrees)
{
    double hue = std::fmod(hsl.hue + degrees, 360.0);
    // fmod keeps the sign of its dividend: 30 − 70 gives −40, which becomes 320.
    if (hue < 0)
        hue += 360.0;
    hsl.hue = hue;
    return hsl;
}
