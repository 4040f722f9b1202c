/*
 * Draws a horizontal progress bar as two rounded rectangles, the full track and the filled part
 * over it. setValue clamps its input and repaints only on a real change; the widget's height is
 * tied to the thickness.
 */
#include "kit/ui/linear_progress.h"

#include "kit/ui/ui_theme.h"

#include <QPainter>

#include <algorithm>

LinearProgress::LinearProgress(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(m_thickness);
    followTheme(this, [this] { update(); });
}

void LinearProgress::setValue(double value)
{
    const double clamped = std::clamp(value, 0.0, 1.0);
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
}

void LinearProgress::setThickness(int thickness)
{
    m_thickness = std::max(1, thickness);
    setFixedHeight(m_thickness);
    updateGeometry();
}

QSize LinearProgress::sizeHint() const { return {200, m_thickness}; }

void LinearProgress::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const ColorScheme& c = coloursOf(this);
    const double radius = height() / 2.0;
    p.setBrush(c.surfaceContainerHighest);
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    if (m_value <= 0)
        return;
    p.setBrush(c.primary);
    // The fill is at least as wide as it is high, so its ends stay round: at 200 × 6 and a value
    // of 0.01 it is 6 pixels wide, not 2.
    p.drawRoundedRect(QRectF(0, 0, std::max(double(height()), width() * m_value), height()), radius, radius);
}
