/*
 * Paints a row of level bars whose heights come from a seeded random walk, so repaints give the
 * same picture; render paints the same bars into an image.
 */
#include "features/practice/screens/studio_waves_art.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <random>

StudioWavesArt::StudioWavesArt(std::uint32_t seed, QWidget* parent) : QWidget(parent), m_seed(seed)
{
    setObjectName(QStringLiteral("practiceHub.art"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(230, 110);
}

void StudioWavesArt::setSeed(std::uint32_t seed)
{
    if (seed == m_seed)
        return;
    m_seed = seed;
    update();
}

void StudioWavesArt::paintWaves(QPainter& painter, std::uint32_t seed, QSizeF size)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    QPen pen(QColor(255, 255, 255, int(std::lround(0.13 * 255))), 5, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing);
    // A width of 230 gives 25 bars, at x 4.5 to 220.5.
    const int lines = int(std::floor(size.width() / 9.0));
    // The first draw sets the starting level and each bar takes one more, so an extra draw changes
    // the bars after it.
    double level = 0.3 + 0.4 * unit(random);
    const double centre = 0.62 * size.height();
    for (int i = 0; i < lines; ++i) {
        level = std::clamp(level + (unit(random) - 0.5) * 0.45, 0.08, 1.0);
        // At height 110 a full level gives half = 46.75 around centre 68.2, so the bar reaches
        // 114.95 and is cut off at the lower edge.
        const double half = 0.85 * level * size.height() / 2.0;
        const double x = 9.0 * i + 4.5;
        painter.drawLine(QPointF(x, centre - half), QPointF(x, centre + half));
    }
}

QImage StudioWavesArt::render(std::uint32_t seed, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintWaves(painter, seed, QSizeF(size));
    return image;
}

void StudioWavesArt::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintWaves(painter, m_seed, QSizeF(size()));
}
