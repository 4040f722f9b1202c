#pragma once

#include "kit/theme/colour/hsl.h"

// The operations that turn the accent into the derived seeds of the headers and spaces. They
// work on HSL in double precision and keep alpha; compose them there and round to bytes once
// at the end (rounding in between moves a channel by one).

// Saturation of 0.28 or more clamped into 0.28 … 0.46 (lower stays); lightness into 0 … 0.42.
Hsl bandClamp(Hsl colour);
// Saturation × 0.85 clamped into 0 … 0.46; lightness × 0.82 clamped into 0 … 0.40.
Hsl deepen(Hsl colour);
// Hue becomes (hue + degrees) modulo 360, always in 0 … 360.
Hsl hueShift(Hsl colour, double degrees);
