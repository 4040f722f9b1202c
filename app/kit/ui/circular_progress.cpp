/*
 * Paints a progress arc whose shape comes from the value, or from an animated phase while there is
 * none. Setting a value, showing and hiding all lead to syncAnimation, which alone starts and
 * stops the animation. The animation writes the phase and asks for a repaint, and paintEvent picks
 * the branch by whether a value is set.
 */
#include "kit/ui/circular_progress.h"

#include "kit/ui/motion.h"
#include "kit/ui/ui_theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {
// One run of the phase from 0 to 1: the arc grows for the first 1333 ms and shrinks for the
// second.
constexpr int cycleMs = 1333 * 2;
} // namespace

CircularProgress::CircularProgress(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("circularProgress"));
    connect(&UiTheme::instance(), &UiTheme::changed, this, qOverload<>(&QWidget::update));
}

void CircularProgress::setValue(std::optional<double> value)
{
    m_value = value ? std::optional<double>(std::clamp(*value, 0.0, 1.0)) : std::nullopt;
    syncAnimation();
    update();
}

void CircularProgress::setDiameter(double diameter)
{
    m_diameter = diameter;
    updateGeometry();
    update();
}

void CircularProgress::setStrokeWidth(double width)
{
    // The stroke is drawn inside the diameter, so the size hint stays the same and a repaint is
    // enough.
    m_stroke = width;
    update();
}

bool CircularProgress::isAnimating() const { return m_spin && m_spin->state() == QAbstractAnimation::Running; }

QSize CircularProgress::sizeHint() const
{
    const int d = int(std::ceil(m_diameter));
    return {d, d};
}

void CircularProgress::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncAnimation();
}

void CircularProgress::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    syncAnimation();
}

void CircularProgress::syncAnimation()
{
    const bool wanted = !m_value && isVisible() && !reducedMotion();
    if (!wanted) {
        if (m_spin)
            m_spin->stop();
        return;
    }
    // Created on first need and kept after a stop for the next start.
    if (!m_spin) {
        m_spin = new QVariantAnimation(this);
        m_spin->setStartValue(0.0);
        m_spin->setEndValue(1.0);
        m_spin->setDuration(cycleMs);
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_phase = v.toDouble();
            update();
        });
    }
    if (m_spin->state() != QAbstractAnimation::Running)
        m_spin->start();
}

void CircularProgress::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen straddles its path by half its width, so the stroke is taken off the diameter: 48
    // with a stroke of 4 gives a path 44 wide and an outer edge of 48.
    const double d = std::min<double>({m_diameter, double(width()), double(height())}) - m_stroke;
    const QRectF arcRect((width() - d) / 2, (height() - d) / 2, d, d);
    QPen pen(coloursOf(this).primary, m_stroke, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    // Qt angles: 1/16 degree, counter-clockwise from three o'clock; the arc starts at twelve.
    if (m_value) {
        p.drawArc(arcRect, 90 * 16, -int(std::lround(*m_value * 360 * 16)));
        return;
    }
    // The arc grows to 270° and shrinks back to 10° while the whole turns.
    const double t = m_phase;
    const double grow = t < 0.5 ? t * 2 : (1 - t) * 2;
    const double eased = 0.5 - 0.5 * std::cos(grow * M_PI);
    const double sweep = 10 + 260 * eased;
    // The start of the arc, in degrees clockwise from twelve. In the second half it gains what the
    // sweep loses, so the far end keeps turning evenly: at t = 0.75 the start is 670, the sweep
    // 140 and the end 810, which is 720 * t + 270.
    const double head = t * 720 + (t < 0.5 ? 0 : 260 * (1 - eased));
    p.drawArc(arcRect, int(std::lround((90 - head) * 16)), -int(std::lround(sweep * 16)));
}
