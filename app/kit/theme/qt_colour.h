#pragma once

#include "kit/theme/colour/argb.h"
#include "kit/theme/colour/gradient_ops.h"

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

inline QColor toQColor(Argb argb) { return QColor::fromRgba(argb); }
// The colour's 8-bit channels as ARGB.
inline Argb toArgb(const QColor& colour) { return Argb(colour.rgba()); }

// The gradient spread over rect (its begin and end are fractions of rect).
QLinearGradient toQLinearGradient(const LinearGradient& gradient, const QRectF& rect);
