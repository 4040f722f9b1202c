/*
 * Measures contrast between two tones (L* values) and finds the tone that reaches a wanted ratio.
 * The work is done in luminance Y: lighter and darker solve the ratio formula for the unknown Y,
 * turn it back into a tone and reject a result outside 0 to 100. The Unsafe forms build on them
 * and fall back to an end of the range.
 */
#include "kit/theme/colour/contrast.h"

#include "kit/theme/colour/colour_utils.h"

#include <algorithm>
#include <cmath>

namespace colour::contrast {

double ratioOfTones(double toneA, double toneB)
{
    toneA = std::clamp(toneA, 0.0, 100.0);
    toneB = std::clamp(toneB, 0.0, 100.0);
    return ratioOfYs(yFromLstar(toneA), yFromLstar(toneB));
}

double ratioOfYs(double y1, double y2)
{
    const double lighterY = y1 > y2 ? y1 : y2;
    const double darkerY = lighterY == y2 ? y1 : y2;
    // The 5.0 terms bound the ratio: equal tones give 1, white on black gives 105 / 5 = 21.
    return (lighterY + 5.0) / (darkerY + 5.0);
}

double lighter(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double darkY = yFromLstar(tone);
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    const double delta = std::fabs(realContrast - ratio);
    if (realContrast < ratio && delta > 0.04)
        return -1;
    // The 0.4 leaves some slack beyond the ratio. For tone 0 and ratio 4.5, lightY is 17.5, its
    // tone about 48.9, and the result about 49.3.
    const double value = lstarFromY(lightY) + 0.4;
    if (value < 0 || value > 100)
        return -1;
    return value;
}

double darker(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double lightY = yFromLstar(tone);
    const double darkY = ((lightY + 5.0) / ratio) - 5.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    const double delta = std::fabs(realContrast - ratio);
    if (realContrast < ratio && delta > 0.04)
        return -1;
    const double value = lstarFromY(darkY) - 0.4;
    // An unreachable ratio makes darkY negative, which maps to a negative tone. Tone 50 at ratio 7
    // needs Y of about −1.65 and so ends here.
    if (value < 0 || value > 100)
        return -1;
    return value;
}

double lighterUnsafe(double tone, double ratio)
{
    const double safe = lighter(tone, ratio);
    return safe < 0.0 ? 100.0 : safe;
}

double darkerUnsafe(double tone, double ratio)
{
    const double safe = darker(tone, ratio);
    return safe < 0.0 ? 0.0 : safe;
}

} // namespace colour::contrast
