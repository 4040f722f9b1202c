#pragma once

#include "kit/ui/corner_radii.h"

#include <QObject>
#include <QRegion>

class QWidget;

// The pixels of rect inside its rounded outline, as the outline's polygon covers them.
QRegion roundedRegion(const QRect& rect, const CornerRadii& radii);

// Clips a container's children to its rounded outline. A child that reaches into a rounded
// corner gets a mask of its part inside the outline (the mask is aliased; the container's own
// painting stays smooth); the others stay unmasked.
class ChildClip final : public QObject
{
    Q_OBJECT
public:
    ChildClip(QWidget* container, const CornerRadii& radii);
    void setCornerRadii(const CornerRadii& radii);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyAll();
    void applyTo(QWidget* child);

    QWidget* m_container;
    CornerRadii m_radii;
    QRegion m_outline; // of the container's current size
};
