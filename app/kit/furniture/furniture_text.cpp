#include "kit/furniture/furniture_text.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

QFont exactFont(const TextStyle& style)
{
    QFont font = style.font();
    if (style.size != std::floor(style.size)) {
        // Qt takes fractional sizes only in points; convert at the screen's logical DPI.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        font.setPointSizeF(style.size * 72.0 / dpi);
    }
    return font;
}

TextStyle textStyle(double size, int weight, double letterSpacing)
{
    TextStyle style;
    style.size = size;
    style.weight = weight;
    style.letterSpacing = letterSpacing;
    return style;
}
