#include "kit/ui/box_shadow.h"

#include "kit/ui/blurred_coverage.h"
#include "kit/ui/made_ahead.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

std::atomic<quint64> g_renders{0};

// The Gaussian's standard deviation for a CSS-style blur radius.
double sigmaFor(double blurRadius) { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }

// Three box widths whose successive box blurs approximate a Gaussian of sigma.
std::array<int, 3> boxesFor(double sigma)
{
    const int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0)
        --wl;
    const int wu = wl + 2;
    const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> sizes{};
    for (int i = 0; i < n; ++i)
        sizes[i] = i < m ? wl : wu;
    return sizes;
}

// Everything a shadow's blur depends on.
QString maskKey(const QSizeF& shape, const CornerRadii& radii, double sigma, double dpr, int pad)
{
    return QStringLiteral("%1x%2|%3,%4,%5,%6|%7|%8|%9")
        .arg(shape.width())
        .arg(shape.height())
        .arg(radii.topLeft)
        .arg(radii.topRight)
        .arg(radii.bottomRight)
        .arg(radii.bottomLeft)
        .arg(sigma)
        .arg(dpr)
        .arg(pad);
}

// The blurred coverage of the shape: the same for every colour of a shadow, so tools whose headers
// differ only in colour blur once between them.
// Any thread: shadows are made on workers ahead of their paint too.
BlurredCoverage blurredMask(const QSizeF& shape, const CornerRadii& radii, double sigma, double dpr, int pad)
{
    // Cost in KiB; a header-wide mask keeps little more than its corners. Never destroyed: a worker
    // may still be blurring while the process's statics go.
    static auto& masks = *new QCache<QString, BlurredCoverage>(8 * 1024);
    static auto& masksMutex = *new std::mutex;
    const QString key = maskKey(shape, radii, sigma, dpr, pad);
    {
        const std::lock_guard lock(masksMutex);
        if (const BlurredCoverage* cached = masks.object(key))
            return *cached;
    }
    const QSize pixels(
        int(std::ceil((shape.width() + 2 * pad) * dpr)), int(std::ceil((shape.height() + 2 * pad) * dpr)));
    QImage mask(pixels, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.fillPath(roundedPath(QRectF(QPointF(pad, pad), shape), radii), QColor(0, 0, 0, 255));
    }
    BlurredCoverage blurred(std::move(mask), boxesFor(sigma * dpr));
    const qint64 kib = blurred.bytes() / 1024 + 1;
    const std::lock_guard lock(masksMutex);
    if (kib <= masks.maxCost())
        masks.insert(key, new BlurredCoverage(blurred), int(kib));
    return blurred;
}

// Any thread.
QImage renderShadow(const QSizeF& shape, const CornerRadii& radii, double sigma, const QColor& colour, double dpr,
    int pad)
{
    const BlurredCoverage mask = blurredMask(shape, radii, sigma, dpr, pad);
    const QSize pixels = mask.size();
    // The shadow's pixel for each coverage, worked out once instead of once per pixel.
    std::array<QRgb, 256> shades{};
    const QRgb rgb = colour.rgb();
    const int alpha = colour.alpha();
    for (int m = 0; m < 256; ++m)
        shades[m] = qPremultiply(qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), (m * alpha + 127) / 255));
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    const int kept = mask.keptColumn(), cut = mask.cutColumns();
    const std::size_t rowBytes = std::size_t(pixels.width()) * sizeof(QRgb);
    for (int y = 0; y < pixels.height(); ++y) {
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        // Rows of a straight run are one row.
        if (y > 0 && mask.storedRow(y) == mask.storedRow(y - 1)) {
            std::memcpy(o, out.constScanLine(y - 1), rowBytes);
            continue;
        }
        const uchar* m = mask.storedLine(y);
        if (cut == 0) {
            for (int x = 0; x < pixels.width(); ++x)
                o[x] = shades[m[x]];
            continue;
        }
        for (int x = 0; x <= kept; ++x)
            o[x] = shades[m[x]];
        std::fill(o + kept + 1, o + kept + 1 + cut, shades[m[kept]]);
        for (int x = kept + 1 + cut; x < pixels.width(); ++x)
            o[x] = shades[m[x - cut]];
    }
    ++g_renders;
    return out;
}

QPixmap toPixmap(QImage image, double dpr)
{
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QCache<QString, QPixmap>& cache()
{
    // Cost in KiB; about 48 MiB of shadows.
    static QCache<QString, QPixmap> shadows(48 * 1024);
    return shadows;
}

void keep(const QString& key, QPixmap pixmap)
{
    const qint64 kib = qint64(pixmap.width()) * pixmap.height() * 4 / 1024 + 1;
    if (kib <= cache().maxCost())
        cache().insert(key, new QPixmap(std::move(pixmap)), int(kib));
}

struct Prepared
{
    MadeAhead<QImage> job;
    double dpr = 1;
};

// Shadows being made ahead of their paint, by key; UI thread.
QHash<QString, Prepared>& pending()
{
    static QHash<QString, Prepared> jobs;
    return jobs;
}

// Everything about a box's shadow but where it is.
struct ShadowShape
{
    QSizeF size;
    CornerRadii radii;
    double sigma = 0;
    int pad = 0;
    double dpr = 1;
    QString key;
};

ShadowShape shapeOf(const QSizeF& box, const CornerRadii& radii, const BoxShadow& shadow, double dpr)
{
    ShadowShape s;
    s.size = QRectF(QPointF(0, 0), box).adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread).size();
    s.radii = shadow.spread == 0
        ? radii
        : CornerRadii{radii.topLeft + shadow.spread, radii.topRight + shadow.spread, radii.bottomRight + shadow.spread,
              radii.bottomLeft + shadow.spread};
    s.sigma = sigmaFor(shadow.blurRadius);
    s.pad = int(std::ceil(3 * s.sigma)) + 1;
    s.dpr = dpr;
    s.key = maskKey(s.size, s.radii, s.sigma, dpr, s.pad) + u'|' + QString::number(shadow.colour.rgba(), 16);
    return s;
}

// The prepared shadow of this key when a worker has finished it; null when none was prepared or it
// is not finished (blurring here is sooner than waiting for a worker).
QPixmap takePrepared(const ShadowShape& s)
{
    const auto it = pending().find(s.key);
    if (it == pending().end())
        return {};
    MadeAhead<QImage> job = it.value().job;
    pending().erase(it);
    const std::optional<QImage> made = job.take();
    return made ? toPixmap(*made, s.dpr) : QPixmap();
}

} // namespace

BoxShadow glowShadow(const QColor& colour)
{
    QColor c = colour;
    c.setAlphaF(0.35);
    return BoxShadow{c, QPointF(0, 8), 18, 0};
}

QMarginsF shadowOutset(const BoxShadow& shadow)
{
    const double reach = std::ceil(3 * sigmaFor(shadow.blurRadius)) + shadow.spread;
    return QMarginsF(std::max(0.0, reach - shadow.offset.x()), std::max(0.0, reach - shadow.offset.y()),
        std::max(0.0, reach + shadow.offset.x()), std::max(0.0, reach + shadow.offset.y()));
}

void paintBoxShadow(QPainter& painter, const QRectF& box, const CornerRadii& radii, const BoxShadow& shadow)
{
    if (shadow.colour.alpha() == 0 || box.isEmpty())
        return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const ShadowShape s = shapeOf(box.size(), radii, shadow, dpr);
    const QPointF at = box.topLeft() - QPointF(shadow.spread, shadow.spread) + shadow.offset - QPointF(s.pad, s.pad);
    if (const QPixmap* cached = cache().object(s.key)) {
        painter.drawPixmap(at, *cached);
        return;
    }
    QPixmap made = takePrepared(s);
    if (made.isNull())
        made = toPixmap(renderShadow(s.size, s.radii, s.sigma, shadow.colour, dpr, s.pad), dpr);
    painter.drawPixmap(at, made);
    keep(s.key, std::move(made));
}

void prepareBoxShadow(const QSizeF& box, const CornerRadii& radii, const BoxShadow& shadow, double devicePixelRatio)
{
    if (shadow.colour.alpha() == 0 || box.isEmpty())
        return;
    // Shadows made ahead and never painted (a size passed through) go to the cache, so none is held twice.
    for (auto it = pending().begin(); it != pending().end();) {
        if (it.value().job.isFinished()) {
            if (const std::optional<QImage> made = it.value().job.take())
                keep(it.key(), toPixmap(*made, it.value().dpr));
            it = pending().erase(it);
        } else {
            ++it;
        }
    }
    const ShadowShape s = shapeOf(box, radii, shadow, devicePixelRatio);
    if (cache().contains(s.key) || pending().contains(s.key))
        return;
    const QColor colour = shadow.colour;
    pending().insert(s.key, Prepared{MadeAhead<QImage>([s, colour]() {
        return renderShadow(s.size, s.radii, s.sigma, colour, s.dpr, s.pad);
    }), s.dpr});
}

ShadowPicture boxShadowPicture(const QRectF& box, const CornerRadii& radii, const BoxShadow& shadow, double devicePixelRatio)
{
    if (shadow.colour.alpha() == 0 || box.isEmpty())
        return {};
    const ShadowShape s = shapeOf(box.size(), radii, shadow, devicePixelRatio);
    ShadowPicture picture;
    picture.image = renderShadow(s.size, s.radii, s.sigma, shadow.colour, devicePixelRatio, s.pad);
    picture.image.setDevicePixelRatio(devicePixelRatio);
    picture.topLeft = box.topLeft() - QPointF(shadow.spread, shadow.spread) + shadow.offset - QPointF(s.pad, s.pad);
    return picture;
}

quint64 boxShadowRenderCount() { return g_renders; }
