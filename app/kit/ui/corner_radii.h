#pragma once

#include <QPainterPath>
#include <QRectF>

// Radii of a box's four corners in logical pixels.
struct CornerRadii
{
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;

    static CornerRadii all(double r) { return {r, r, r, r}; }
    static CornerRadii top(double r) { return {r, r, 0, 0}; }
    static CornerRadii bottom(double r) { return {0, 0, r, r}; }

    bool isZero() const { return topLeft <= 0 && topRight <= 0 && bottomRight <= 0 && bottomLeft <= 0; }
    // Every radius shrunk so that neighbouring corners never overlap within rect.
    CornerRadii fittedTo(const QRectF& rect) const;
    bool operator==(const CornerRadii&) const = default;
};

// The outline of rect with these corners.
QPainterPath roundedPath(const QRectF& rect, const CornerRadii& radii);
