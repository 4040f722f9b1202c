/*
 * Fits corner radii to a box and traces its outline clockwise from the top left. roundedPath takes
 * its radii through fittedTo first, so its arcs cannot overlap along a side.
 */
#include "kit/ui/corner_radii.h"

#include <algorithm>

CornerRadii CornerRadii::fittedTo(const QRectF& rect) const
{
    // The CSS rule: scale all radii by the smallest factor that makes every side fit.
    double f = 1.0;
    // Two radii of 80 on a side of 100 give 100 / 160 = 0.625, making both 50. The one factor
    // applies to all four corners, which keeps their proportions.
    auto fit = [&f](double side, double a, double b) {
        if (a + b > side && a + b > 0)
            f = std::min(f, side / (a + b));
    };
    fit(rect.width(), topLeft, topRight);
    fit(rect.width(), bottomLeft, bottomRight);
    fit(rect.height(), topLeft, bottomLeft);
    fit(rect.height(), topRight, bottomRight);
    // Negative radii end up as square corners.
    return {std::max(0.0, topLeft * f), std::max(0.0, topRight * f), std::max(0.0, bottomRight * f),
        std::max(0.0, bottomLeft * f)};
}

QPainterPath roundedPath(const QRectF& rect, const CornerRadii& radii)
{
    const CornerRadii r = radii.fittedTo(rect);
    QPainterPath path;
    if (r.isZero()) {
        path.addRect(rect);
        return path;
    }
    const double l = rect.left(), t = rect.top(), rt = rect.right(), b = rect.bottom();
    path.moveTo(l + r.topLeft, t);
    path.lineTo(rt - r.topRight, t);
    // Negative sweeps run clockwise in Qt. A corner without a radius needs no arc, since the line
    // before it already ends at the corner.
    if (r.topRight > 0)
        path.arcTo(QRectF(rt - 2 * r.topRight, t, 2 * r.topRight, 2 * r.topRight), 90, -90);
    path.lineTo(rt, b - r.bottomRight);
    if (r.bottomRight > 0)
        path.arcTo(QRectF(rt - 2 * r.bottomRight, b - 2 * r.bottomRight, 2 * r.bottomRight, 2 * r.bottomRight), 0, -90);
    path.lineTo(l + r.bottomLeft, b);
    if (r.bottomLeft > 0)
        path.arcTo(QRectF(l, b - 2 * r.bottomLeft, 2 * r.bottomLeft, 2 * r.bottomLeft), 270, -90);
    path.lineTo(l, t + r.topLeft);
    if (r.topLeft > 0)
        path.arcTo(QRectF(l, t, 2 * r.topLeft, 2 * r.topLeft), 180, -90);
    path.closeSubpath();
    return path;
}
