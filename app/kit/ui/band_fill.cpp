#include "kit/ui/band_fill.h"

#include <QColor>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>

#include <algorithm>

namespace {
// Qt splits a fill of 96 spans or more; a clipped fill has a span per rectangle of the clip on each
// row, so a band stays well under that.
constexpr int kBandDeviceRows = 24;
} // namespace

void fillInBands(QPainter& painter, const QRect& rect, const QColor& colour)
{
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int band = std::max(1, int(kBandDeviceRows / ratio));
    // Neighbouring bands share an edge, which rounds to the same device row on both.
    for (int top = rect.top(); top <= rect.bottom(); top += band)
        painter.fillRect(QRect(rect.left(), top, rect.width(), std::min(band, rect.bottom() + 1 - top)), colour);
}
