/*
 * Keeps a widget the size of its parent and cuts its mask down to its visible children. One event
 * filter serves both: on the parent it follows resizes, on the children it watches for changes
 * that make the mask stale. These and child additions or removals all end in refresh(), which a
 * subclass must call itself when its wantsToShow() answer changes.
 */
#include "kit/ui/pass_through_layer.h"

#include <QChildEvent>
#include <QEvent>
#include <QRegion>

PassThroughLayer::PassThroughLayer(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    hide();
}

bool PassThroughLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    } else if (watched != parentWidget()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        // These arrive even while the layer itself is hidden, when a child's plain Show would not;
        // without them a hidden layer would never come back.
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            refresh();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PassThroughLayer::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    if (event->added() || event->removed())
        refresh();
}

void PassThroughLayer::refresh()
{
    QRegion region;
    for (QObject* child : children()) {
        // isHidden() asks about the child's own state. isVisible() would be false for every child
        // of a hidden layer, and the layer would stay hidden.
        auto* w = qobject_cast<QWidget*>(child);
        // The mask clips painting too, so it covers every visible child.
        if (w && !w->isHidden())
            region += w->geometry();
    }
    if (region.isEmpty() || !wantsToShow()) {
        clearMask();
        hide();
        return;
    }
    // Two children at y 0 to 40 and 60 to 100 leave the 20 pixels between them to the widgets
    // below.
    setMask(region);
    show();
}
