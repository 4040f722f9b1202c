/*
 * Picks the tuner's colours for a theme brightness and blends amber into red as a reading moves
 * away from pitch.
 */
#include "features/tuner/screens/tuner_palette.h"

#include "kit/ui/ui_theme.h"

#include <algorithm>
#include <cmath>

namespace tuner_palette {

QColor inTuneGreen(Brightness b) { return b == Brightness::dark ? QColor(0x22, 0xC5, 0x5E) : QColor(0x16, 0x65, 0x34); }
QColor amber(Brightness b) { return b == Brightness::dark ? QColor(0xF5, 0x9E, 0x0B) : QColor(0x92, 0x40, 0x0E); }
QColor red(Brightness b) { return b == Brightness::dark ? QColor(0xDC, 0x26, 0x26) : QColor(0xB9, 0x1C, 0x1C); }

QColor mix(const QColor& a, const QColor& b, double t)
{
    const auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
        lerp(a.alphaF(), b.alphaF()));
}

QColor accentFor(Brightness brightness, double cents)
{
    const double d = std::abs(cents);
    if (d <= 5.0)
        return inTuneGreen(brightness);
    // Flat and sharp look alike, as the sign is dropped. Between 5 and 10 cents the clamp holds
    // plain amber; 27.5 cents gives (27.5 - 10) / 35 = 0.5, an even mix.
    return mix(amber(brightness), red(brightness), std::clamp((d - 10.0) / 35.0, 0.0, 1.0));
}

QColor muted()
{
    const QColor variant = uiColours().onSurfaceVariant;
    return variant.isValid() ? variant : uiColours().onSurface;
}

} // namespace tuner_palette
