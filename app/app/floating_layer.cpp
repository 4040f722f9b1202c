#include "app/floating_layer.h"

#include "kit/ui/motion.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>

FloatingLayer::FloatingLayer(QWidget* parent) : PassThroughLayer(parent), m_effect(new QGraphicsOpacityEffect(this))
{
    setObjectName(QStringLiteral("floatingLayer"));
    setGraphicsEffect(m_effect);
    setOpacity(0);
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

bool FloatingLayer::wantsToShow() const
{
    // A layer fading out still shows (without taking input) until it is transparent.
    return m_shown || m_opacity > 0;
}
