/*
 * Loads a song's or album's picture cropped to a wanted size, keeps it in Qt's pixmap cache, and
 * paints it with rounded corners. Any failure gives a null pixmap.
 */
#include "features/notes/screens/photo.h"

#include "data/image_storage.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

QPixmap loadPhoto(const ImageStorage& images, const Appearance& appearance, QSize size)
{
    if (!appearance.imageFileName || size.isEmpty())
        return {};
    std::optional<QString> path;
    try {
        path = images.path(appearance.imageFileName);
    } catch (const std::exception&) {
        return {}; // a name that would leave the images folder is never resolved
    }
    if (!path)
        return {};
    // The size is part of the key, so a 44-pixel badge and a 320-pixel card of one image are
    // separate entries.
    const QString key = QStringLiteral("photo:%1:%2x%3").arg(*path).arg(size.width()).arg(size.height());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QImageReader reader(*path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty())
        return {};
    // Scales to cover the target, then cuts the middle: 1600x800 for 320x320 becomes 640x320,
    // clipped from x = 160.
    const QSize cover = full.scaled(size, Qt::KeepAspectRatioByExpanding);
    reader.setScaledSize(cover);
    reader.setScaledClipRect(QRect(QPoint((cover.width() - size.width()) / 2, (cover.height() - size.height()) / 2), size));
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    QPixmap pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void paintPhoto(QPainter& painter, const QRectF& rect, const QPixmap& photo, double radius)
{
    // The saved state keeps the clip and hints from affecting the caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    painter.setClipPath(clip);
    painter.drawPixmap(rect, photo, QRectF(photo.rect()));
    painter.restore();
}
