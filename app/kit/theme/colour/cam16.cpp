/*
 * Converts an sRGB colour into the CAM16 measures of hue, chroma, lightness and their relatives.
 * The path is fixed: linear RGB, XYZ, cone responses, adaptation to the viewing conditions,
 * opponent signals, and last the measures derived from them. The viewing conditions are only read,
 * so the result depends on the two arguments alone.
 */
#include "kit/theme/colour/cam16.h"

#include "kit/theme/colour/colour_utils.h"
#include "kit/theme/colour/viewing_conditions.h"

#include <cmath>

namespace colour {

Cam16 Cam16::fromInt(Argb argb) { return fromIntInViewingConditions(argb, ViewingConditions::standard()); }

Cam16 Cam16::fromIntInViewingConditions(Argb argb, const ViewingConditions& vc)
{
    // linearized gives 0 to 100, so white has y = 100.
    const double redL = linearized(redOf(argb));
    const double greenL = linearized(greenOf(argb));
    const double blueL = linearized(blueOf(argb));
    const double x = 0.41233895 * redL + 0.35762064 * greenL + 0.18051042 * blueL;
    const double y = 0.2126 * redL + 0.7152 * greenL + 0.0722 * blueL;
    const double z = 0.01932141 * redL + 0.11916382 * greenL + 0.95034478 * blueL;

    const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
    const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
    const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
    const double rD = vc.rgbD[0] * rC;
    const double gD = vc.rgbD[1] * gC;
    const double bD = vc.rgbD[2] * bC;
    // pow of a negative base with a fractional exponent is NaN, so the magnitude is compressed
    // here and signum puts the sign back below.
    const double rAF = std::pow((vc.fl * std::fabs(rD)) / 100.0, 0.42);
    const double gAF = std::pow((vc.fl * std::fabs(gD)) / 100.0, 0.42);
    const double bAF = std::pow((vc.fl * std::fabs(bD)) / 100.0, 0.42);
    const double rA = (signum(rD) * 400.0 * rAF) / (rAF + 27.13);
    const double gA = (signum(gD) * 400.0 * gAF) / (gAF + 27.13);
    const double bA = (signum(bD) * 400.0 * bAF) / (bAF + 27.13);

    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
    const double atanDegrees = (std::atan2(b, a) * 180.0) / kPi;
    // atan2 covers −180 to 180 degrees; an angle of −90 becomes hue 270.
    const double hue = sanitizeDegrees(atanDegrees);
    const double hueRadians = (hue * kPi) / 180.0;

    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double q = (4.0 / vc.c) * std::sqrt(j / 100.0) * (vc.aw + 4.0) * vc.fLRoot;
    const double huePrime = hue < 20.14 ? hue + 360 : hue;
    const double eHue = 0.25 * (std::cos((huePrime * kPi) / 180.0 + 2.0) + 3.8);
    const double p1 = (50000.0 / 13.0) * eHue * vc.nc * vc.ncb;
    // The 0.305 keeps the divisor above zero for black, where a, b and u are all 0, so t and the
    // chroma come out as 0.
    const double t = (p1 * std::sqrt(a * a + b * b)) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double c = alpha * std::sqrt(j / 100.0);
    const double m = c * vc.fLRoot;
    const double s = 50.0 * std::sqrt((alpha * vc.c) / (vc.aw + 4.0));
    // Bends the lightness scale but keeps its ends: j = 0 stays 0, 100 stays 100, and 50 becomes
    // about 63.
    const double jstar = ((1.0 + 100.0 * 0.007) * j) / (1.0 + 0.007 * j);
    const double mstar = (1.0 / 0.0228) * std::log(1.0 + 0.0228 * m);
    const double astar = mstar * std::cos(hueRadians);
    const double bstar = mstar * std::sin(hueRadians);
    // Filled by position, so the order must match the member order of Cam16.
    return Cam16{hue, c, j, q, m, s, jstar, astar, bstar};
}

} // namespace colour
