/*
 * Converts a gradient given in fractions into absolute coordinates, so the result fits only the
 * rect it was made for.
 */
#include "kit/theme/qt_colour.h"

QLinearGradient toQLinearGradient(const LinearGradient& gradient, const QRectF& rect)
{
    const auto at = [&rect](GradientPoint p) {
        return QPointF(rect.left() + p.x * rect.width(), rect.top() + p.y * rect.height());
    };
    QLinearGradient out(at(gradient.begin), at(gradient.end));
    const qsizetype n = qsizetype(gradient.colors.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Colours without a stop are spread evenly by index: three land at 0, 0.5 and 1.
        double stop = 0;
        if (size_t(i) < gradient.stops.size())
            stop = gradient.stops[size_t(i)];
        else if (n > 1)
            stop = double(i) / double(n - 1);
        out.setColorAt(stop, toQColor(gradient.colors[size_t(i)]));
    }
    return out;
}
