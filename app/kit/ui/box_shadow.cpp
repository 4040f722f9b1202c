#include "kit/ui/box_shadow.h"

#include <QCache>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

quint64 g_renders = 0;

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

// One box blur of radius r over rows (horizontal) or columns of an 8-bit image; outside is 0. It
// runs on every card's first paint, so it walks the image in memory order: columns are summed side
// by side, a row at a time, with the same sums as one column after another. copy is scratch
// memory kept across the passes of one blur: fresh memory that large costs a page fault per 4 KB.
void boxBlur(QImage& image, int r, bool horizontal, std::vector<uchar>& copy)
{
    if (r <= 0)
        return;
    const int w = image.width(), h = image.height();
    const qsizetype stride = image.bytesPerLine();
    uchar* bits = image.bits();
    const int window = 2 * r + 1;
    if (horizontal) {
        std::vector<int> line(w);
        for (int y = 0; y < h; ++y) {
            uchar* row = bits + y * stride;
            std::copy(row, row + w, line.begin());
            int sum = 0;
            for (int i = 0; i <= std::min(r, w - 1); ++i)
                sum += line[i];
            for (int i = 0; i < w; ++i) {
                row[i] = uchar((sum + window / 2) / window);
                const int add = i + r + 1, drop = i - r;
                if (add < w)
                    sum += line[add];
                if (drop >= 0)
                    sum -= line[drop];
            }
        }
        return;
    }
    std::vector<uchar>& source = copy;
    source.resize(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        std::copy(bits + y * stride, bits + y * stride + w, source.begin() + std::ptrdiff_t(y) * w);
    const auto sourceRow = [&](int y) { return source.data() + std::ptrdiff_t(y) * w; };
    std::vector<int> sums(w, 0);
    for (int y = 0; y <= std::min(r, h - 1); ++y) {
        const uchar* in = sourceRow(y);
        for (int x = 0; x < w; ++x)
            sums[x] += in[x];
    }
    for (int y = 0; y < h; ++y) {
        uchar* row = bits + y * stride;
        for (int x = 0; x < w; ++x)
            row[x] = uchar((sums[x] + window / 2) / window);
        const int add = y + r + 1, drop = y - r;
        if (add < h) {
            const uchar* in = sourceRow(add);
            for (int x = 0; x < w; ++x)
                sums[x] += in[x];
        }
        if (drop >= 0) {
            const uchar* in = sourceRow(drop);
            for (int x = 0; x < w; ++x)
                sums[x] -= in[x];
        }
    }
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
QImage blurredMask(const QSizeF& shape, const CornerRadii& radii, double sigma, double dpr, int pad)
{
    // Cost in KiB; about 8 MiB of masks, a few dozen header-wide ones.
    static QCache<QString, QImage> masks(8 * 1024);
    const QString key = maskKey(shape, radii, sigma, dpr, pad);
    if (const QImage* cached = masks.object(key))
        return *cached;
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
    std::vector<uchar> copy;
    for (int size : boxesFor(sigma * dpr)) {
        boxBlur(mask, (size - 1) / 2, true, copy);
        boxBlur(mask, (size - 1) / 2, false, copy);
    }
    const qint64 kib = qint64(mask.bytesPerLine()) * mask.height() / 1024 + 1;
    if (kib <= masks.maxCost())
        masks.insert(key, new QImage(mask), int(kib));
    return mask;
}

QPixmap renderShadow(const QSizeF& shape, const CornerRadii& radii, double sigma, const QColor& colour, double dpr,
    int pad)
{
    const QImage mask = blurredMask(shape, radii, sigma, dpr, pad);
    const QSize pixels = mask.size();
    // The shadow's pixel for each coverage, worked out once instead of once per pixel.
    std::array<QRgb, 256> shades{};
    const QRgb rgb = colour.rgb();
    const int alpha = colour.alpha();
    for (int m = 0; m < 256; ++m)
        shades[m] = qPremultiply(qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), (m * alpha + 127) / 255));
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar* m = mask.constScanLine(y);
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            o[x] = shades[m[x]];
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(out));
    pixmap.setDevicePixelRatio(dpr);
    ++g_renders;
    return pixmap;
}

QCache<QString, QPixmap>& cache()
{
    // Cost in KiB; about 48 MiB of shadows.
    static QCache<QString, QPixmap> shadows(48 * 1024);
    return shadows;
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
    const QRectF shape = box.adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread);
    const CornerRadii shapeRadii = shadow.spread == 0
        ? radii
        : CornerRadii{radii.topLeft + shadow.spread, radii.topRight + shadow.spread, radii.bottomRight + shadow.spread,
              radii.bottomLeft + shadow.spread};
    const double sigma = sigmaFor(shadow.blurRadius);
    const int pad = int(std::ceil(3 * sigma)) + 1;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString key = maskKey(shape.size(), shapeRadii, sigma, dpr, pad) + u'|'
        + QString::number(shadow.colour.rgba(), 16);
    const QPointF at = shape.topLeft() + shadow.offset - QPointF(pad, pad);
    if (const QPixmap* cached = cache().object(key)) {
        painter.drawPixmap(at, *cached);
        return;
    }
    QPixmap made = renderShadow(shape.size(), shapeRadii, sigma, shadow.colour, dpr, pad);
    painter.drawPixmap(at, made);
    const qint64 kib = qint64(made.width()) * made.height() * 4 / 1024 + 1;
    if (kib <= cache().maxCost())
        cache().insert(key, new QPixmap(std::move(made)), int(kib));
}

quint64 boxShadowRenderCount() { return g_renders; }
