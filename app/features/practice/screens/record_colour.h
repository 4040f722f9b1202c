#pragma once

#include "kit/theme/brightness.h"
#include "kit/ui/ui_theme.h"

#include <QColor>

// The opaque red of recording on the demo pages: brighter on dark surfaces, deeper on light ones.
inline QColor recordColour(const QWidget* w)
{
    return themeOf(w).brightness == Brightness::dark ? QColor(0xDC, 0x26, 0x26) : QColor(0xB9, 0x1C, 0x1C);
}
