#pragma once

#include "models/appearance.h"

#include <QPixmap>
#include <QRectF>
#include <QSize>

class ImageStorage;
class QPainter;

// The appearance's photo decoded to cover size (cropped to fill), or a null pixmap when there is
// none, its name is not bare, the file is missing or it does not decode; callers then draw their
// icon form. Decoded through QImageReader at the target size, so Qt's allocation limit holds.
QPixmap loadPhoto(const ImageStorage& images, const Appearance& appearance, QSize size);
// The photo clipped to a rounded rectangle.
void paintPhoto(QPainter& painter, const QRectF& rect, const QPixmap& photo, double radius);
