#include "kit/ui/solid_backdrop.h"

#include "kit/ui/route.h"
#include "kit/ui/route_frame.h"

#include <QGraphicsEffect>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <typeinfo>

namespace {

std::optional<QColor> solidColour(const QBrush& brush)
{
    if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255)
        return std::nullopt;
    return brush.color();
}

// A sibling stacked under w where w lies, shown or due to show with their parent.
bool siblingBeneath(const QWidget* w)
{
    for (const QObject* child : w->parentWidget()->children()) {
        if (child == w)
            return false;
        const auto* sibling = qobject_cast<const QWidget*>(child);
        if (!sibling || sibling->isWindow() || !sibling->geometry().intersects(w->geometry()))
            continue;
        if (!(sibling->isHidden() && sibling->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            return true;
    }
    return false;
}

// Only a bare QWidget is known not to paint anything of its own over its background.
bool paintsNothingOfItsOwn(const QWidget* w)
{
    return typeid(*w) == typeid(QWidget) && !w->testAttribute(Qt::WA_StyledBackground)
        && !w->testAttribute(Qt::WA_NoSystemBackground) && !w->testAttribute(Qt::WA_OpaquePaintEvent);
}

class BackdropFill final : public QObject
{
public:
    explicit BackdropFill(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::ParentChange:
            widget->setAttribute(Qt::WA_OpaquePaintEvent, solidBackdrop(widget).has_value());
            break;
        case QEvent::Paint:
            if (widget->testAttribute(Qt::WA_OpaquePaintEvent))
                fill(widget, static_cast<QPaintEvent*>(event)->region());
            break;
        default:
            break;
        }
        return false;
    }

private:
    static void fill(QWidget* widget, const QRegion& region)
    {
        std::optional<QColor> colour = solidBackdrop(widget);
        if (!colour) {
            // The hosts changed under a shown widget: see-through again from the next frame, which
            // the host paints; this one is covered as the window would be.
            widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
            if (QWidget* host = widget->parentWidget())
                host->update(widget->geometry());
            colour = widget->palette().color(QPalette::Window);
        }
        QPainter p(widget);
        // A few plain rectangles fill faster than the region they make up.
        for (const QRect& part : region)
            p.fillRect(part, *colour);
    }
};

} // namespace

std::optional<QColor> solidBackdrop(const QWidget* widget)
{
    for (const QWidget* w = widget; !w->isWindow();) {
        const QWidget* host = w->parentWidget();
        if (!host || host->graphicsEffect() || siblingBeneath(w))
            return std::nullopt;
        if (const auto* frame = dynamic_cast<const RouteFrame*>(host))
            return frame->solidFill();
        if (!paintsNothingOfItsOwn(host))
            return std::nullopt;
        const QPalette& palette = host->palette();
        if (host->autoFillBackground())
            return solidColour(palette.brush(host->backgroundRole()));
        // Qt fills a window with its palette's window brush, as the application's own does.
        if (host->isWindow())
            return solidColour(palette.brush(QPalette::Window));
        w = host; // a bare container: what lies under it lies under widget
    }
    return std::nullopt;
}

void fillOverSolidBackdrop(QWidget* widget) { new BackdropFill(widget); }
