#pragma once

#include "kit/ui/corner_radii.h"

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPointF>

class QPainter;

// One shadow of a box: its colour, where it falls, how soft it is (blur radius as in CSS) and how
// much larger than the box it is.
struct BoxShadow
{
    QColor colour;
    QPointF offset;
    double blurRadius = 0;
    double spread = 0;
    bool operator==(const BoxShadow&) const = default;
};

// The glow under gradient headers and cards: the colour at 35 %, offset (0, 8), blur 18, no spread.
BoxShadow glowShadow(const QColor& colour);

// How far the shadow reaches beyond the box on each side.
QMarginsF shadowOutset(const BoxShadow& shadow);

// Paints the shadow of a box with these corners. The blurred picture is made once per size,
// corners, blur, colour and pixel ratio and then reused, so a repaint never blurs; another colour
// of the same shape reuses its blur.
void paintBoxShadow(QPainter& painter, const QRectF& box, const CornerRadii& radii, const BoxShadow& shadow);

// Starts making the shadow a box of this size would paint, on a worker, for a paint soon to come: that
// paint takes it, when it is finished, instead of blurring on the UI thread. The same
// pixels either way. UI thread only.
void prepareBoxShadow(const QSizeF& box, const CornerRadii& radii, const BoxShadow& shadow, double devicePixelRatio);

// The picture paintBoxShadow draws for this box and where its top left falls, for a picture made on
// a worker. Any thread; not cached (its blur is).
struct ShadowPicture
{
    QImage image;
    QPointF topLeft;
};
ShadowPicture boxShadowPicture(const QRectF& box, const CornerRadii& radii, const BoxShadow& shadow, double devicePixelRatio);

// How many blurred pictures have been made in this process (the cache misses).
quint64 boxShadowRenderCount();
