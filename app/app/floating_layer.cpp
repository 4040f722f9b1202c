#include "app/floating_layer.h"

#include "kit/ui/motion.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QVariantAnimation>

namespace {

// The opacity of a layer over the whole window that shows only a few widgets: each frame of a fade
// pictures just the part its mask lets show, where a QGraphicsOpacityEffect pictures the whole
// window, a fresh window-sized picture every frame.
class ShownPartOpacity final : public QGraphicsEffect
{
public:
    explicit ShownPartOpacity(QWidget* layer) : QGraphicsEffect(layer), m_layer(layer) {}

    void setOpacity(double opacity)
    {
        if (opacity == m_opacity)
            return;
        m_opacity = opacity;
        // Only the shown part changes: the effect's own update would mark the whole window, and
        // every widget beneath it would be painted again with each frame of the fade.
        m_layer->update(shownPart());
    }

protected:
    void draw(QPainter* painter) override
    {
        if (qFuzzyIsNull(m_opacity))
            return;
        if (qFuzzyIsNull(m_opacity - 1)) {
            drawSource(painter);
            return;
        }
        const QRect shown = shownPart();
        if (shown.isEmpty())
            return;
        const double ratio = painter->device()->devicePixelRatioF();
        QPixmap picture((QSizeF(shown.size()) * ratio).toSize());
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        // Inside its own effect the layer paints itself directly, as it does for sourcePixmap().
        m_layer->render(&picture, QPoint(), QRegion(shown), QWidget::DrawChildren);
        painter->save();
        painter->setOpacity(m_opacity);
        painter->drawPixmap(shown.topLeft(), picture);
        painter->restore();
    }

private:
    QRect shownPart() const
    {
        const QRegion mask = m_layer->mask();
        return (mask.isEmpty() ? m_layer->rect() : mask.boundingRect()) & m_layer->rect();
    }

    QWidget* m_layer;
    double m_opacity = 1.0;
};

} // namespace

FloatingLayer::FloatingLayer(QWidget* parent) : PassThroughLayer(parent), m_effect(new ShownPartOpacity(this))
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
    static_cast<ShownPartOpacity*>(m_effect)->setOpacity(opacity);
    // Fully shown, the layer paints directly instead of through the effect's picture.
    m_effect->setEnabled(opacity < 1.0);
}

bool FloatingLayer::wantsToShow() const
{
    // A layer fading out still shows (without taking input) until it is transparent.
    return m_shown || m_opacity > 0;
}
