/*
 * Converts colours between 8-bit sRGB, linear RGB, XYZ and L*. Linear channels, XYZ and Y all run
 * from 0 to 100 and not to 1, which is why factors of 100 appear around the L* helpers. The
 * functions are pure, and most conversions pass through linearized on the way in and delinearized
 * on the way out.
 */
#include "kit/theme/colour/colour_utils.h"


#include <cmath>

namespace colour {
namespace {

// The middle row holds the luminance weights. They add up to 1, so white gives Y = 100.
constexpr std::array<Vec3, 3> kSrgbToXyz{{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};
// The inverse of kSrgbToXyz; the two have to change together or colours drift on a round trip.
constexpr std::array<Vec3, 3> kXyzToSrgb{{
    {3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
    {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
    {0.05562093689691305, -0.20395524564742123, 1.0571799111220335},
}};

double labF(double t)
{
    // Below this limit, about 0.00886, a straight line replaces the cube root. Both give 24/116 at
    // the limit, so the curve has no jump.
    const double e = 216.0 / 24389.0;
    const double kappa = 24389.0 / 27.0;
    if (t > e)
        return std::pow(t, 1.0 / 3.0);
    return (kappa * t + 16) / 116;
}

double labInvf(double ft)
{
    const double e = 216.0 / 24389.0;
    const double kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    // The cube is compared, not ft, because the cube is the value labF tested against the same
    // limit.
    if (ft3 > e)
        return ft3;
    return (116 * ft - 16) / kappa;
}

} // namespace

double signum(double x) { return x < 0 ? -1.0 : x == 0 ? 0.0 : 1.0; }

double lerp(double start, double stop, double amount) { return (1.0 - amount) * start + amount * stop; }

double sanitizeDegrees(double degrees)
{
    // fmod keeps the sign of its input: −30 stays −30 and becomes 330 below, while 750 becomes 30.
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0)
        degrees = degrees + 360.0;
    return degrees;
}

Vec3 matrixMultiply(const Vec3& row, const std::array<Vec3, 3>& m)
{
    return {row[0] * m[0][0] + row[1] * m[0][1] + row[2] * m[0][2],
            row[0] * m[1][0] + row[1] * m[1][1] + row[2] * m[1][2],
            row[0] * m[2][0] + row[1] * m[2][1] + row[2] * m[2][2]};
}

Argb argbFromRgb(int red, int green, int blue) { return argbOf(255, red, green, blue); }

Argb argbFromLinrgb(const Vec3& linrgb)
{
    return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

Argb argbFromXyz(double x, double y, double z)
{
    const auto& m = kXyzToSrgb;
    const double linearR = m[0][0] * x + m[0][1] * y + m[0][2] * z;
    const double linearG = m[1][0] * x + m[1][1] * y + m[1][2] * z;
    const double linearB = m[2][0] * x + m[2][1] * y + m[2][2] * z;
    return argbFromRgb(delinearized(linearR), delinearized(linearG), delinearized(linearB));
}

Vec3 xyzFromArgb(Argb argb)
{
    return matrixMultiply({linearized(redOf(argb)), linearized(greenOf(argb)), linearized(blueOf(argb))}, kSrgbToXyz);
}

Argb argbFromLstar(double lstar)
{
    // Equal channels make a grey with the wanted luminance. L* 50 has Y of about 18.4, which gives
    // channel value 119.
    const int component = delinearized(yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}

double lstarFromArgb(Argb argb) { return 116.0 * labF(xyzFromArgb(argb)[1] / 100.0) - 16.0; }

double yFromLstar(double lstar) { return 100.0 * labInvf((lstar + 16.0) / 116.0); }

double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

double linearized(int rgbComponent)
{
    const double normalized = rgbComponent / 255.0;
    // This limit is 0.0031308 × 12.92, the same joint delinearized uses. Channels 0 to 10 take the
    // straight part, 11 and up the power curve.
    if (normalized <= 0.040449936)
        return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

int delinearized(double rgbComponent)
{
    const double normalized = rgbComponent / 100.0;
    double value = 0.0;
    // Negative input from colours outside sRGB also lands here, so pow never gets a negative base;
    // the clamp below then makes it 0.
    if (normalized <= 0.0031308)
        value = normalized * 12.92;
    else
        value = 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    const double rounded = colour::roundHalfUp(value * 255.0);
    return rounded < 0 ? 0 : rounded > 255 ? 255 : int(rounded);
}

double roundHalfUp(double x)
{
    if (!std::isfinite(x))
        return x;
    const double down = std::floor(x);
    // Testing the fraction avoids adding 0.5 to x, a sum that can itself round up for values just
    // below a half.
    return x - down >= 0.5 ? down + 1.0 : down;
}

} // namespace colour
