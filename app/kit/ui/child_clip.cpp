/*
 * Keeps the masks of a container's child widgets in step with its rounded outline. An event filter
 * on the container catches resizes and new children, and the same filter on each child catches its
 * moves and resizes. The outline is computed once per container size or radii and shared by the
 * children, each taking the part that falls on it.
 */
#include "kit/ui/child_clip.h"

#include <QChildEvent>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

ChildClip::ChildClip(QWidget* container, const CornerRadii& radii)
    : QObject(container), m_container(container), m_radii(radii)
{
    container->installEventFilter(this);
    // Children already there have had their ChildAdded event, so they are hooked up here.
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
            // The container's rect already has its new size when the event arrives. Children its
            // layout then moves come back through their own events.
            applyAll();
        } else if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            // The event may come before the child's own constructor has finished, so only its
            // QWidget side is used.
            if (child->isWidgetType()) {
                child->installEventFilter(this);
                applyTo(static_cast<QWidget*>(child));
            }
        }
    } else if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        applyTo(static_cast<QWidget*>(watched));
    }
    return QObject::eventFilter(watched, event);
}

QRegion roundedRegion(const QRect& rect, const CornerRadii& radii)
{
    const CornerRadii c = radii.fittedTo(rect);
    const int top = int(std::ceil(std::max(c.topLeft, c.topRight)));
    const int bottom = int(std::ceil(std::max(c.bottomLeft, c.bottomRight)));
    // The rows of both corner bands plus two straight ones between them.
    const int ends = top + bottom + 2;
    // Too short to have a middle worth stretching, so the whole outline is scanned.
    if (rect.height() <= ends)
        return QRegion(roundedPath(rect, c).toFillPolygon().toPolygon());
    // Scanning the polygon costs a pass per row: only the rows beside the corners are scanned,
    // on an outline just tall enough for them, and the straight middle is stretched between.
    const QRect shortRect(rect.topLeft(), QSize(rect.width(), ends));
    const QRegion shortOutline(roundedPath(shortRect, c).toFillPolygon().toPolygon());
    const int x = rect.left();
    const int y = rect.top();
    // The first row below the top corners, where the sides are straight; its extent serves for the
    // whole middle.
    const QRect middleRow = shortOutline.intersected(QRect(x, y + top, rect.width(), 1)).boundingRect();
    QRegion out = shortOutline.intersected(QRect(x, y, rect.width(), top));
    out += QRect(middleRow.left(), y + top, middleRow.width(), rect.height() - top - bottom);
    // With radii of 24 and a height of 200, the short outline has 50 rows. Rows 0 to 23 stay, the
    // middle fills 152 rows from 24, and rows 26 to 49 move down by 150 to 176 to 199.
    out += shortOutline.intersected(QRect(x, y + ends - bottom, rect.width(), bottom))
               .translated(0, rect.height() - ends);
    return out;
}

void ChildClip::applyAll()
{
    // Must be set before the loop, since applyTo() cuts from it. An empty region makes applyTo()
    // clear the masks.
    m_outline = m_radii.isZero() ? QRegion() : roundedRegion(m_container->rect(), m_radii);
    for (QObject* child : m_container->children())
        if (child->isWidgetType())
            applyTo(static_cast<QWidget*>(child));
}

void ChildClip::applyTo(QWidget* child)
{
    // A child that is a window of its own has its geometry in screen coordinates and isn't clipped
    // by the container.
    if (child->isWindow())
        return;
    const QRect g = child->geometry();
    const QRect r = m_container->rect();
    const CornerRadii c = m_radii.fittedTo(r);
    // Rounds outwards to whole pixels, so a radius of 10.5 is tested as a square of 11.
    auto corner = [](double x, double y, double w, double h) { return QRectF(x, y, w, h).toAlignedRect(); };
    const bool inCorner = g.intersects(corner(0, 0, c.topLeft, c.topLeft))
        || g.intersects(corner(r.width() - c.topRight, 0, c.topRight, c.topRight))
        || g.intersects(corner(r.width() - c.bottomRight, r.height() - c.bottomRight, c.bottomRight, c.bottomRight))
        || g.intersects(corner(0, r.height() - c.bottomLeft, c.bottomLeft, c.bottomLeft));
    // A mask the child set for itself is removed here as well, or replaced below: this class owns
    // the masks of the children it clips.
    if (!inCorner || m_outline.isEmpty()) {
        if (!child->mask().isEmpty())
            child->clearMask();
        return;
    }
    // Masks are in the child's coordinates: for a child at (10, 150) the outline moves by (-10,
    // -150) and is cut to the child's size.
    child->setMask(m_outline.translated(-g.topLeft()).intersected(QRect(QPoint(0, 0), g.size())));
}
