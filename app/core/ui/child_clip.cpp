/*
 * Keeps a container's child widgets from painting over its rounded corners by giving those that
 * reach a corner a mask. An event filter on the container and its children triggers the work: a
 * container resize or new radii rebuild the shared outline and revisit every child, while a child
 * that is added, moved or resized is updated alone against the outline already stored.
 */
#include "core/ui/child_clip.h"

#include <QChildEvent>
#include <QEvent>
#include <QWidget>

ChildClip::ChildClip(QWidget* container, const CornerRadii& radii)
    : QObject(container), m_container(container), m_radii(radii)
{
    container->installEventFilter(this);
    // Children that exist already send no ChildAdded, so they are hooked up here.
    for (QObject* child : container->children())
        if (child->isWidgetType())
            child->installEventFilter(this);
    applyAll();
}

void ChildClip::setCornerRadii(const CornerRadii& radii)
{
    if (m_radii == radii)
        return;
    m_radii = radii;
    applyAll();
}

bool ChildClip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_container) {
        if (event->type() == QEvent::Resize) {
            applyAll();
        } else if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) {
                child->installEventFilter(this);
                applyTo(static_cast<QWidget*>(child));
            }
        }
    } else if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        applyTo(static_cast<QWidget*>(watched));
    }
    // Events are only observed; the base class lets them through to the widget.
    return QObject::eventFilter(watched, event);
}

void ChildClip::applyAll()
{
    const QRectF rect = m_container->rect();
    // An empty region stands for square corners, and applyTo then removes masks. The outline must
    // be renewed before the loop, which reads it.
    m_outline = m_radii.isZero() ? QRegion() : QRegion(roundedPath(rect, m_radii).toFillPolygon().toPolygon());
    for (QObject* child : m_container->children())
        if (child->isWidgetType())
            applyTo(static_cast<QWidget*>(child));
}

void ChildClip::applyTo(QWidget* child)
{
    // Dialogs and other windows can be children too, but their geometry is not in container
    // coordinates.
    if (child->isWindow())
        return;
    const QRect g = child->geometry();
    const QRect r = m_container->rect();
    const CornerRadii c = m_radii.fittedTo(r);
    // Rounds outwards, so a fractional radius still covers every pixel it touches.
    auto corner = [](double x, double y, double w, double h) { return QRectF(x, y, w, h).toAlignedRect(); };
    const bool inCorner = g.intersects(corner(0, 0, c.topLeft, c.topLeft))
        || g.intersects(corner(r.width() - c.topRight, 0, c.topRight, c.topRight))
        || g.intersects(corner(r.width() - c.bottomRight, r.height() - c.bottomRight, c.bottomRight, c.bottomRight))
        || g.intersects(corner(0, r.height() - c.bottomLeft, c.bottomLeft, c.bottomLeft));
    // Also reached when a child has moved out of a corner and still carries its old mask.
    if (!inCorner || m_outline.isEmpty()) {
        if (!child->mask().isEmpty())
            child->clearMask();
        return;
    }
    // A mask uses the child's own coordinates: for a child at (10, 0) the outline shifts 10 to the
    // left and is then cut to the child's size. This is why a mere move needs a new mask.
    child->setMask(m_outline.translated(-g.topLeft()).intersected(QRect(QPoint(0, 0), g.size())));
}
