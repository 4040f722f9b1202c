#include "kit/ui/shadow_layer.h"

#include <QEvent>
#include <QPainter>

ShadowLayer::ShadowLayer(QWidget* target) : QWidget(target->parentWidget()), m_target(target)
{
    setObjectName(QStringLiteral("shadowLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    connect(target, &QObject::destroyed, this, &QObject::deleteLater);
    follow();
}

void ShadowLayer::setShadow(std::optional<BoxShadow> shadow)
{
    if (m_shadow == shadow)
        return;
    m_shadow = std::move(shadow);
    follow();
    update();
}

void ShadowLayer::setCornerRadii(const CornerRadii& radii)
{
    if (m_radii == radii)
        return;
    m_radii = radii;
    update();
}

bool ShadowLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::ParentChange:
            setParent(m_target->parentWidget());
            follow();
            break;
        case QEvent::Move:
            // The same picture wherever it is.
            follow(false);
            break;
        case QEvent::Resize:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ShadowLayer::follow(bool prepareToo)
{
    if (!m_target || !parentWidget())
        return;
    const bool wanted = m_shadow && !m_target->isHidden();
    if (!wanted) {
        hide();
        return;
    }
    setGeometry(m_target->geometry().marginsAdded(shadowOutset(*m_shadow).toMargins()));
    stackUnder(m_target);
    show();
    if (prepareToo)
        prepare();
}

// The blur made on a worker while the window gets ready to paint: a first frame or a page opened
// for the first time would otherwise blur on the UI thread. Not for the size a widget is made with,
// before a layout or its owner has sized it: that picture is never painted and keeps a worker from
// the one that is.
void ShadowLayer::prepare()
{
    if (m_target && m_shadow && m_target->testAttribute(Qt::WA_Resized) && isVisibleTo(window()))
        prepareBoxShadow(QSizeF(m_target->size()), m_radii, *m_shadow, devicePixelRatioF());
}

void ShadowLayer::paintEvent(QPaintEvent*)
{
    if (!m_target || !m_shadow)
        return;
    QPainter p(this);
    const QMarginsF outset = shadowOutset(*m_shadow);
    // The box where the target sits, in this layer's coordinates (outset rounded as the geometry was).
    const QRectF box(QPointF(outset.toMargins().left(), outset.toMargins().top()), QSizeF(m_target->size()));
    paintBoxShadow(p, box, m_radii, *m_shadow);
}
