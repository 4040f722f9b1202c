#include "kit/ui/surface.h"

#include "kit/ui/child_clip.h"
#include "kit/ui/shadow_layer.h"

#include <QPainter>

Surface::Surface(ColourRole role, const CornerRadii& radii, QWidget* parent)
    : QWidget(parent), m_role(role), m_radii(radii), m_clip(new ChildClip(this, radii))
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

QColor Surface::colour() const { return m_fixed.isValid() ? m_fixed : coloursOf(this).*m_role; }

void Surface::setCornerRadii(const CornerRadii& radii)
{
    m_radii = radii;
    m_clip->setCornerRadii(radii);
    if (m_shadow)
        m_shadow->setCornerRadii(radii);
    update();
}

void Surface::setShadow(std::optional<BoxShadow> shadow)
{
    if (!m_shadow) {
        if (!shadow)
            return;
        m_shadow = new ShadowLayer(this);
        m_shadow->setCornerRadii(m_radii);
    }
    m_shadow->setShadow(std::move(shadow));
}

void Surface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedPath(QRectF(rect()), m_radii), colour());
}
