#pragma once

#include "kit/theme/colour/argb.h"

namespace colour {

struct ViewingConditions;

// CAM16 appearance of an sRGB colour under the standard viewing conditions.
struct Cam16
{
    double hue = 0, chroma = 0, j = 0, q = 0, m = 0, s = 0, jstar = 0, astar = 0, bstar = 0;

    static Cam16 fromInt(Argb argb);
    static Cam16 fromIntInViewingConditions(Argb argb, const ViewingConditions& vc);
};

} // namespace colour
