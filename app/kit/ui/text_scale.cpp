/*
 * Derives a text scale from the application font's point size, unless an override is held, and
 * applies a factor to a font in the unit it is sized in.
 */
#include "kit/ui/text_scale.h"

#include <QFont>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace {

double& overrideFactor()
{
    static double factor = 0.0;
    return factor;
}

// The toolkit's own default is 9 pt; desktops that leave text alone report 9–10 pt.
constexpr double kUsualPointSize = 10.0;

} // namespace

double textScaleFactor()
{
    if (overrideFactor() > 0.0)
        return overrideFactor();
    if (!qGuiApp)
        return 1.0;
    const double points = QGuiApplication::font().pointSizeF();
    // A font sized in pixels reads -1 here and counts as normal.
    if (points <= 0)
        return 1.0;
    // 12 pt gives 1.2; 9 pt gives 0.9, raised to 1.0.
    return std::max(1.0, points / kUsualPointSize);
}

void setTextScaleFactor(double factor) { overrideFactor() = factor; }

QFont scaledFont(QFont font, double factor)
{
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * factor))));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}
