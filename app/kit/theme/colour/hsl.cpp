/*
 * Converts packed colours to HSL and back, with hue in degrees and the other parts from 0 to 1.
 */
#include "kit/theme/colour/hsl.h"

#include <algorithm>
#include <cmath>

Hsl Hsl::fromArgb(Argb argb)
{
    const double r = redOf(argb) / 255.0;
    const double g = greenOf(argb) / 255.0;
    const double b = blueOf(argb) / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double delta = max - min;
    Hsl hsl;
    hsl.alpha = alphaOf(argb) / 255.0;
    hsl.lightness = (max + min) / 2.0;
    // Leaving here also avoids 0 / 0 in the saturation of pure black and white.
    if (delta == 0)
        return hsl; // grey: hue and saturation 0
    double h;
    // The added 6 keeps reddish hues with more blue than green positive: (255, 0, 128) gives
    // −0.502 + 6, about 329.9 degrees.
    if (max == r)
        h = (g - b) / delta + (g < b ? 6.0 : 0.0);
    else if (max == g)
        h = (b - r) / delta + 2.0;
    else
        h = (r - g) / delta + 4.0;
    hsl.hue = h * 60.0;
    hsl.saturation = std::clamp(delta / (1.0 - std::fabs(2.0 * hsl.lightness - 1.0)), 0.0, 1.0);
    return hsl;
}

Argb Hsl::toArgb() const
{
    const double chroma = (1.0 - std::fabs(2.0 * lightness - 1.0)) * saturation;
    double h = std::fmod(hue, 360.0);
    if (h < 0)
        h += 360.0;
    const double sector = h / 60.0;
    // The middle channel rises and falls between neighbouring sectors: at hue 90 the sector is 1.5
    // and x is half the chroma.
    const double x = chroma * (1.0 - std::fabs(std::fmod(sector, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    if (sector < 1) {
        r = chroma;
        g = x;
    } else if (sector < 2) {
        r = x;
        g = chroma;
    } else if (sector < 3) {
        g = chroma;
        b = x;
    } else if (sector < 4) {
        g = x;
        b = chroma;
    } else if (sector < 5) {
        r = x;
        b = chroma;
    } else {
        r = chroma;
        b = x;
    }
    // Lifts all channels equally so that the largest and smallest average to the lightness: 0.5
    // with chroma 0.4 gives m = 0.3 and a largest channel of 0.7.
    const double m = lightness - chroma / 2.0;
    const auto byte = [](double channel) { return int(std::lround(std::clamp(channel, 0.0, 1.0) * 255.0)); };
    return argbOf(byte(alpha), byte(r + m), byte(g + m), byte(b + m));
}
