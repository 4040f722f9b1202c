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

    // A fade shows the layer as it looked when the fade began. Drawing it afresh in a frame made
    // Qt size and lay out every widget of the window still waiting for it first: a page being
    // built while the layer faded was laid out in the middle of a frame.
    void takePicture()
    {
        m_picture = QPixmap();
        if (m_layer->isVisible())
            m_picture = pictureOf(shownPart(), m_layer->devicePixelRatioF());
    }
    void forgetPicture() { m_picture = QPixmap(); }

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
        if (m_picture.isNull() || m_pictureRect != shown || m_picture.devicePixelRatio() != ratio)
            m_picture = pictureOf(shown, ratio);
        painter->save();
        painter->setOpacity(m_opacity);
        painter->drawPixmap(shown.topLeft(), m_picture);
        painter->restore();
    }

private:
    QRect shownPart() const
    {
        const QRegion mask = m_layer->mask();
        return (mask.isEmpty() ? m_layer->rect() : mask.boundingRect()) & m_layer->rect();
    }

    QPixmap pictureOf(const QRect& shown, double ratio)
    {
        m_pictureRect = shown;
        if (shown.isEmpty())
            return {};
        QPixmap picture((QSizeF(shown.size()) * ratio).toSize());
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        // The layer paints nothing of its own: its children, drawn directly, are its picture
        // (the layer itself would paint through this effect).
        for (QObject* child : m_layer->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (!w || w->isWindow() || w->isHidden() || !w->geometry().intersects(shown))
                continue;
            w->render(&picture, w->pos() - shown.topLeft(), QRegion(), QWidget::DrawChildren);
        }
        return picture;
    }

    QWidget* m_layer;
    QPixmap m_picture;
    QRect m_pictureRect;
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
    if (!reducedMotion())
        static_cast<ShownPartOpacity*>(m_effect)->takePicture();
    QPointer<FloatingLayer> self(this);
    m_fade = animate(
        this, fadeMs, QEasingCurve::OutCubic,
        [self, from, to](double t) {
            if (self)
                self->setOpacity(from + (to - from) * t);
        },
        [self]() {
            if (!self)
                return;
            static_cast<ShownPartOpacity*>(self->m_effect)->forgetPicture();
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
