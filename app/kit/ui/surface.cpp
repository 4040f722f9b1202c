/*
 * Fills its rectangle with one colour along a rounded path. The radii are kept only in m_outline,
 * which holds the shadow too, so the painted shape and the outline cannot differ.
 */
#include "kit/ui/surface.h"

#include <QPainter>

Surface::Surface(ColourRole role, const CornerRadii& radii, QWidget* parent)
    : QWidget(parent), m_role(role), m_outline(this, radii)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&UiTheme::instance(), &UiTheme::changed, this, qOverload<>(&QWidget::update));
}

void Surface::setColourRole(ColourRole role)
{
    m_role = role;
    update();
}

void Surface::setColour(const QColor& colour)
{
    m_fixed = colour;
    update();
}

// Resolved at each call: m_fixed starts out invalid, so the role applies until a valid colour is
// set, and again after an invalid one.
QColor Surface::colour() const { return m_fixed.isValid() ? m_fixed : coloursOf(this).*m_role; }

void Surface::setCornerRadii(const CornerRadii& radii)
{
    m_outline.setRadii(radii);
    update();
}

void Surface::setShadow(std::optional<BoxShadow> shadow) { m_outline.setShadow(std::move(shadow)); }

void Surface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedPath(QRectF(rect()), m_outline.radii()), colour());
}
