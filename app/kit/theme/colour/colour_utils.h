#pragma once

#include "kit/theme/colour/argb.h"

#include <array>

// Colour-space conversions of the tonal-palette maths (sRGB, linear RGB, XYZ, L*), computed
// with the reference package's formulas.
namespace colour {

using Vec3 = std::array<double, 3>;

// Math.PI.
inline constexpr double kPi = 3.141592653589793;

double signum(double x);
// Rounds halves toward +infinity, as the colour maths of the reference implementation does
// (round(-2.5) is -2), unlike std::round.
double roundHalfUp(double x);
double lerp(double start, double stop, double amount);
double sanitizeDegrees(double degrees); // into 0 … 360
Vec3 matrixMultiply(const Vec3& row, const std::array<Vec3, 3>& matrix);

Argb argbFromRgb(int red, int green, int blue);
Argb argbFromLinrgb(const Vec3& linrgb);
Argb argbFromXyz(double x, double y, double z);
Vec3 xyzFromArgb(Argb argb);
Argb argbFromLstar(double lstar);
double lstarFromArgb(Argb argb);
double yFromLstar(double lstar);
double lstarFromY(double y);
// An sRGB channel 0 … 255 to linear 0 … 100, and back (rounded and clamped).
double linearized(int rgbComponent);
int delinearized(double rgbComponent);

} // namespace colour
