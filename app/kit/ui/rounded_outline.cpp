/*
 * Holds one set of corner radii for a box and passes it on to the clip of its children and to its
 * shadow layer, if there is one.
 */
#include "kit/ui/rounded_outline.h"

#include "kit/ui/child_clip.h"
#include "kit/ui/shadow_layer.h"

RoundedOutline::RoundedOutline(QWidget* box, const CornerRadii& radii)
    : m_box(box), m_radii(radii), m_clip(new ChildClip(box, radii))
{
}

void RoundedOutline::setRadii(const CornerRadii& radii)
{
    m_radii = radii;
    m_clip->setCornerRadii(radii);
    if (m_shadow)
        m_shadow->setCornerRadii(radii);
}

void RoundedOutline::setShadow(std::optional<BoxShadow> shadow)
{
    if (!m_shadow) {
        // Clearing a shadow that was never made creates no layer; an existing layer is kept and
        // handed the empty value.
        if (!shadow)
            return;
        m_shadow = new ShadowLayer(m_box);
        // A new layer has missed every earlier setRadii, so it takes the current corners here.
        m_shadow->setCornerRadii(m_radii);
    }
    m_shadow->setShadow(std::move(shadow));
}
