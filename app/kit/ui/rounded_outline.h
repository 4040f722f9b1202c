#pragma once

#include "kit/ui/box_shadow.h"
#include "kit/ui/corner_radii.h"

#include <QPointer>

#include <optional>

class ChildClip;
class QWidget;
class ShadowLayer;

// The rounded outline of a filled box (Surface, GradientBox), which what the box holds and what
// lies under it follow: its children are clipped to it, and its shadow, when it has one, takes
// its corners.
class RoundedOutline final
{
public:
    RoundedOutline(QWidget* box, const CornerRadii& radii);

    const CornerRadii& radii() const { return m_radii; }
    // The box repaints itself; the clip and the shadow follow here.
    void setRadii(const CornerRadii& radii);
    // A shadow under the box (outside its bounds), made when first wanted.
    void setShadow(std::optional<BoxShadow> shadow);

private:
    QWidget* m_box;
    CornerRadii m_radii;
    ChildClip* m_clip;
    QPointer<ShadowLayer> m_shadow;
};
