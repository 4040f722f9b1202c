#include "kit/ui/gradient_box.h"

#include "kit/theme/qt_colour.h"

#include <QPainter>

GradientBox::GradientBox(QWidget* parent) : QWidget(parent), m_outline(this, {})
{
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

void GradientBox::paintFill(QPainter& p, const QRectF& box) const
{
    if (m_gradient.colors.empty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (m_gradient.colors.size() == 1)
        p.fillPath(roundedPath(box, m_outline.radii()), toQColor(m_gradient.colors.front()));
    else
        p.fillPath(roundedPath(box, m_outline.radii()), QBrush(toQLinearGradient(m_gradient, box)));
    p.restore();
}
