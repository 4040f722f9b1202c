#pragma once

#include <QFont>

// How much larger than normal the desktop asks text to be: 1.0 unless the system font is set
// larger than the toolkit's usual 10 pt, never below 1.0. Screens scale text-bound sizes (bar
// heights, dialog caps) by it. setTextScaleFactor overrides it (tests; 0 or less clears the override).
double textScaleFactor();
void setTextScaleFactor(double factor);
// font made factor times larger, whether it is sized in pixels (the theme's fonts, whose point
// size reads -1) or in points.
QFont scaledFont(QFont font, double factor);
