/*
 * Paints a row of white, translucent bars that rise and fall along the bottom edge. An endless
 * six-second animation drives the phase, and each new phase requests a repaint in which bars()
 * computes the shapes afresh. The loop runs only while reduced motion is off.
 */
#include "features/home/equaliser_layer.h"

#include "kit/ui/motion.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

EqualiserLayer::EqualiserLayer(QWidget* parent) : QWidget(parent), m_loop(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("home.equaliser"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_loop->setStartValue(0.0);
    m_loop->setEndValue(1.0);
    m_loop->setDuration(6000);
    m_loop->setLoopCount(-1);
    // Rounds the phase down to steps of 1/120, one for every 50 ms, so setPhase can drop the ticks
    // in between and save repaints.
    connect(m_loop, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& v) { setPhase(std::floor(v.toDouble() * 120) / 120); });
    syncMotion();
}

void EqualiserLayer::setPhase(double t)
{
    if (t == m_phase)
        return;
    m_phase = t;
    ++m_repaints;
    update();
}

void EqualiserLayer::syncMotion()
{
    if (reducedMotion() && isRunning())
        m_loop->stop();
    else if (!reducedMotion() && !isRunning())
        m_loop->start();
}

bool EqualiserLayer::isRunning() const { return m_loop->state() == QAbstractAnimation::Running; }

// The phase enters as one and two full turns, so t = 1 matches t = 0 and the loop has no jump.
// Heights run from 5 to 25: bar 0 at t = 0 has e = 0.5 and is 15 high. A width of 100 gives 10
// bars, the count being rounded up to reach the right edge.
QList<QRectF> EqualiserLayer::bars(double width, double height, double t)
{
    QList<QRectF> out;
    const int n = int(std::ceil(width / 11));
    const double g = 2 * std::numbers::pi * t;
    for (int i = 0; i < n; ++i) {
        const double e = std::clamp(0.5 + 0.3 * std::sin(0.9 * i + g) + 0.2 * std::sin(0.37 * i + 2 * g), 0.0, 1.0);
        const double d = 5 + 20 * e;
        out << QRectF(11.0 * i, height - d, 5, d);
    }
    return out;
}

void EqualiserLayer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, int(std::lround(0.13 * 255))));
    for (const QRectF& bar : bars(width(), height(), m_phase))
        p.drawRoundedRect(bar, 2.5, 2.5);
}
