#include "app/floating_layer.h"

#include "core/ui/motion.h"

#include <QChildEvent>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QRegion>
#include <QVariantAnimation>

FloatingLayer::FloatingLayer(QWidget* parent) : QWidget(parent), m_effect(new QGraphicsOpacityEffect(this))
{
    setObjectName(QStringLiteral("floatingLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setGraphicsEffect(m_effect);
    setOpacity(0);
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    hide();
}

void FloatingLayer::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    // Input passes through from the moment the layer starts to go.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    if (m_fade)
        m_fade->stop();
    const double from = m_opacity;
    const double to = shown ? 1.0 : 0.0;
    refresh();
    QPointer<FloatingLayer> self(this);
    m_fade = animate(
        this, fadeMs, QEasingCurve::OutCubic,
        [self, from, to](double t) {
            if (self)
                self->setOpacity(from + (to - from) * t);
        },
        [self]() {
            if (self)
                self->refresh();
        });
}

void FloatingLayer::setOpacity(double opacity)
{
    m_opacity = opacity;
    m_effect->setOpacity(opacity);
    // Fully shown, the layer paints directly instead of through the effect's picture.
    m_effect->setEnabled(opacity < 1.0);
}

bool FloatingLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
    } else {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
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

void FloatingLayer::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    if (event->added() || event->removed())
        refresh();
}

void FloatingLayer::refresh()
{
    QRegion region;
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isHidden())
            region += w->geometry();
    }
    // A layer fading out still shows (without taking input) until it is transparent.
    if (region.isEmpty() || (!m_shown && m_opacity <= 0)) {
        clearMask();
        hide();
        return;
    }
    setMask(region);
    show();
}
