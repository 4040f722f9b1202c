#pragma once

#include "kit/theme/colour/argb.h"
#include "kit/theme/colour/hsl.h"

#include <vector>

// A point of a box in fractions of its width and height: (0, 0) top-left, (1, 1) bottom-right.
struct GradientPoint
{
    double x = 0;
    double y = 0;
    bool operator==(const GradientPoint&) const = default;
};

// A linear gradient independent of any painter; theme/qt_colour.h turns it into a QLinearGradient.
struct LinearGradient
{
    GradientPoint begin{0, 0};
    GradientPoint end{1, 1};
    std::vector<Argb> colors;
    std::vector<double> stops; // empty: the colours evenly spaced from 0 to 1

    // The glow colour of a gradient header: colors[size / 2]; transparent black when empty.
    Argb middleColor() const;

    bool operator==(const LinearGradient&) const = default;
};

// WCAG 2 relative luminance of the colour's RGB (alpha ignored), 0 … 1.
double relativeLuminance(Argb colour);

// Black at opacity x composited source-over onto the colour: a = round(x × 255); an opaque
// colour keeps opacity and each channel becomes c × (255 − a) ÷ 255 (integer division).
Argb blackOver(Argb colour, double opacity);

// Three colours from one seed, top-left to bottom-right: hue −24 / s +0.05 / l +0.08, the
// band-clamped base, hue +18 / l −0.14.
LinearGradient heroGradientFromSeed(Argb seed);
// Opacity of the black that keeps white text readable on the gradient: 0 … 0.5.
double scrimFor(const LinearGradient& gradient);
// The gradient darkened by scrimFor; the gradient itself when no scrim is needed.
LinearGradient scrimmedGradient(const LinearGradient& gradient);
// Saturation of 0.28 or more clamped into 0.28 … 0.46, lightness into 0 … 0.40.
Hsl vividize(Hsl colour);
Argb vividize(Argb colour);
