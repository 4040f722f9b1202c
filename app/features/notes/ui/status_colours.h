#pragma once

#include "kit/ui/ui_theme.h"

#include <QColor>

// The fixed status colours of the song pages: they stay the same green and amber whatever the
// accent, only lighter on a dark theme.
inline bool isDarkTheme() { return uiTheme().brightness == Brightness::dark; }
inline QColor statusGreen() { return isDarkTheme() ? QColor(0x22, 0xC5, 0x5E) : QColor(0x16, 0x65, 0x34); }
inline QColor statusAmber() { return isDarkTheme() ? QColor(0xF5, 0x9E, 0x0B) : QColor(0x92, 0x40, 0x0E); }
