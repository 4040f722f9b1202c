#pragma once

#include "kit/theme/type_scale.h"

#include <QFont>

// A text style of the UI font; the colour is the widget's business.
TextStyle textStyle(double size, int weight, double letterSpacing = 0);

// The UI font at a size that may have a fraction (12.5, 13.5): the theme's fonts round to whole
// pixels, the headers' texts keep their exact size.
QFont exactFont(const TextStyle& style);
