/*
 * Runs a transition as a number from 0 to 1 that the caller's step turns into a look. animate()
 * asks reducedMotion() once, at its start, so changing the setting later leaves running animations
 * alone.
 */
#include "kit/ui/motion.h"

#include <QVariantAnimation>

namespace {

bool& reducedSetting()
{
    static bool reduced = false;
    return reduced;
}

} // namespace

bool reducedMotion()
{
    return reducedSetting() || qEnvironmentVariable("MELVARRA_REDUCED_MOTION") == QLatin1String("1");
}

void setReducedMotion(bool reduced) { reducedSetting() = reduced; }

QVariantAnimation* animate(QObject* owner, int durationMs, QEasingCurve curve, std::function<void(double)> step,
    std::function<void()> done)
{
    if (reducedMotion() || durationMs <= 0) {
        step(1.0);
        if (done)
            done();
        // Callers must expect null: there is nothing to stop, and done has already run.
        return nullptr;
    }
    auto* animation = new QVariantAnimation(owner);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(durationMs);
    animation->setEasingCurve(curve);
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation,
        [step](const QVariant& value) { step(value.toDouble()); });
    // finished comes only when the run reaches its end; stopping it early deletes the animation
    // without calling done.
    QObject::connect(animation, &QVariantAnimation::finished, animation, [done = std::move(done)]() {
        if (done)
            done();
    });
    // Puts the start look in place before returning, ahead of the first timer tick.
    step(0.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}
