/*
 * Works out the CAM16 constants that depend only on the surroundings and not on the colour viewed.
 * The white point is adapted first, then the luminance and background factors follow, and the
 * white's own response gives aw.
 */
#include "kit/theme/colour/viewing_conditions.h"


#include <cmath>

namespace colour {

ViewingConditions ViewingConditions::make(Vec3 xyz, double adaptingLuminance, double backgroundLstar,
                                          double surround, bool discountingIlluminant)
{
    const double rW = xyz[0] * 0.401288 + xyz[1] * 0.650173 + xyz[2] * -0.051461;
    const double gW = xyz[0] * -0.250268 + xyz[1] * 1.204414 + xyz[2] * 0.045854;
    const double bW = xyz[0] * -0.002079 + xyz[1] * 0.048952 + xyz[2] * 0.953127;
    // surround runs from 0 to 2: 2 gives f = 1 and c = 0.69, 1 gives f = 0.9 and c = 0.59.
    const double f = 0.8 + surround / 10.0;
    const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    double d = discountingIlluminant
                   ? 1.0
                   : f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = d > 1.0 ? 1.0 : d < 0.0 ? 0.0 : d;
    const double nc = f;
    // Full adaptation (d = 1) scales each white channel to exactly 100; d = 0 leaves the channels
    // alone.
    const Vec3 rgbD{d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d, d * (100.0 / bW) + 1.0 - d};
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    // Background luminance as a fraction of the white's; it must be above 0, since nbb divides by
    // a power of it.
    const double n = yFromLstar(backgroundLstar) / xyz[1];
    const double z = 1.48 + std::sqrt(n);
    const double nbb = 0.725 / std::pow(n, 0.2);
    const double ncb = nbb;
    const Vec3 factors{std::pow((fl * rgbD[0] * rW) / 100.0, 0.42), std::pow((fl * rgbD[1] * gW) / 100.0, 0.42),
                       std::pow((fl * rgbD[2] * bW) / 100.0, 0.42)};
    const Vec3 rgbA{(400.0 * factors[0]) / (factors[0] + 27.13), (400.0 * factors[1]) / (factors[1] + 27.13),
                    (400.0 * factors[2]) / (factors[2] + 27.13)};
    const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
    return ViewingConditions{n, aw, nbb, ncb, c, nc, rgbD, fl, std::pow(fl, 0.25), z};
}

const ViewingConditions& ViewingConditions::standard()
{
    // Built once on first call, thread-safely, and shared by reference afterwards.
    static const ViewingConditions vc = [] {
        return make({95.047, 100.0, 108.883}, (200.0 / kPi) * yFromLstar(50.0) / 100.0, 50.0, 2.0, false);
    }();
    return vc;
}

} // namespace colour
