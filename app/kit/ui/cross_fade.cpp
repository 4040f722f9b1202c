#include "kit/ui/cross_fade.h"

#include "kit/ui/motion.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {

// The old look, painted over the target at a falling opacity.
class FadingPicture final : public QWidget
{
public:
    FadingPicture(QWidget* target, QPixmap picture) : QWidget(target), m_picture(std::move(picture))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("crossFade"));
        setGeometry(target->rect());
    }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(m_opacity);
        p.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    double m_opacity = 1.0;
};

} // namespace

CrossFade::CrossFade(QWidget* target) : m_target(target)
{
    if (!reducedMotion() && target && target->isVisible() && !target->size().isEmpty())
        m_before = target->grab();
}

void CrossFade::run(int durationMs)
{
    if (!m_target || m_before.isNull())
        return;
    // An older fade still running is part of the picture just taken.
    for (QWidget* old : m_target->findChildren<QWidget*>(QStringLiteral("crossFade"), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    auto* picture = new FadingPicture(m_target, std::move(m_before));
    picture->show();
    picture->raise();
    animate(picture, durationMs, QEasingCurve::OutCubic, [picture](double t) { picture->setOpacity(1.0 - t); },
        [picture]() { picture->deleteLater(); });
}
