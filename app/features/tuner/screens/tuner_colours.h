#pragma once

#include <QColor>

// The colour at an opacity of 0..1, as the tuner's painters mix their tints.
inline QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}
