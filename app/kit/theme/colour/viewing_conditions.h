#pragma once

#include "kit/theme/colour/colour_utils.h"

namespace colour {

// The CAM16 viewing conditions; only the default (sRGB-like, average surround) is used.
struct ViewingConditions
{
    double n = 0, aw = 0, nbb = 0, ncb = 0, c = 0, nc = 0;
    Vec3 rgbD{};
    double fl = 0, fLRoot = 0, z = 0;

    static ViewingConditions make(Vec3 whitePoint, double adaptingLuminance, double backgroundLstar,
                                  double surround, bool discountingIlluminant);
    static const ViewingConditions& standard();
};

} // namespace colour
