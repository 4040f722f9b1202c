#pragma once

#include "kit/theme/color_scheme.h"

#include <QColor>

// The colours that carry meaning on the tuner, each with a dark and a light form.
namespace tuner_palette {

QColor inTuneGreen(Brightness brightness);
QColor amber(Brightness brightness);
QColor red(Brightness brightness);

// The accent of a reading's cents: green within 5 cents, then amber blending into red from 10
// to 45 cents off.
QColor accentFor(Brightness brightness, double cents);

// The theme's quiet text colour.
QColor muted();

// a and b mixed at t (0 = a, 1 = b), alpha included.
QColor mix(const QColor& a, const QColor& b, double t);

} // namespace tuner_palette
