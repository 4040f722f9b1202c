/*
 * Paints a widget as a rounded box filled with a gradient. The gradient is kept here, while
 * m_outline holds the radii and the shadow; paintEvent brings gradient and radii together in the
 * static paintFill, which needs no widget and works on a caller's painter.
 */
#include "kit/ui/gradient_box.h"

#include "kit/theme/qt_colour.h"

#include <QPainter>

GradientBox::GradientBox(QWidget* parent) : QWidget(parent), m_outline(this, {})
{
    // The corners outside the rounded path are not painted, so what lies behind the box has to
    // show through there.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

void GradientBox::setGradient(const LinearGradient& gradient)
{
    m_gradient = gradient;
    update();
}

void GradientBox::setCornerRadii(const CornerRadii& radii)
{
    m_outline.setRadii(radii);
    update();
}

void GradientBox::setShadow(std::optional<BoxShadow> shadow) { m_outline.setShadow(std::move(shadow)); }

void GradientBox::paintEvent(QPaintEvent*)
{
    if (m_gradient.colors.empty())
        return;
    QPainter p(this);
    paintFill(p, QRectF(rect()));
}

void GradientBox::paintFill(QPainter& p, const QRectF& box) const { paintFill(p, box, m_gradient, m_outline.radii()); }

void GradientBox::paintFill(QPainter& p, const QRectF& box, const LinearGradient& gradient, const CornerRadii& radii)
{
    if (gradient.colors.empty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (gradient.colors.size() == 1)
        p.fillPath(roundedPath(box, radii), toQColor(gradient.colors.front()));
    else
        p.fillPath(roundedPath(box, radii), QBrush(toQLinearGradient(gradient, box)));
    p.restore();
}
