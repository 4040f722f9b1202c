#pragma once

#include "kit/theme/colour/argb.h"

// The standard HSL model in double precision: hue in degrees 0 … 360 (0 for greys), saturation,
// lightness and alpha 0 … 1. Unlike QColor's HSL it keeps full precision and never reports hue −1.
struct Hsl
{
    double hue = 0;
    double saturation = 0;
    double lightness = 0;
    double alpha = 1;

    static Hsl fromArgb(Argb argb);
    // Each channel back as value × 255, rounded.
    Argb toArgb() const;

    bool operator==(const Hsl&) const = default;
};
