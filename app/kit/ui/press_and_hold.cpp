/*
 * Watches one widget through an event filter and turns a left press that outlasts a timer into a
 * call of the callback. The press starts the timer, and a left release, a leave or a hide cancels
 * it. m_held tells the release whether the callback already ran, and so whether to swallow it.
 */
#include "kit/ui/press_and_hold.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QWidget>

PressAndHold::PressAndHold(QWidget* target, std::function<void()> onHold)
    : QObject(target), m_target(target), m_onHold(std::move(onHold))
{
    target->installEventFilter(this);
}

bool PressAndHold::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_held = false;
            m_timer.start(kHoldMs, [this]() {
                // Set before the callback runs, so a release that arrives while it is still
                // running, in a nested event loop say, is swallowed too.
                m_held = true;
                m_onHold();
            });
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        m_timer.cancel();
        if (m_held) {
            m_held = false;
            // A button that never sees the release would stay pressed.
            if (auto* button = qobject_cast<QAbstractButton*>(m_target))
                button->setDown(false);
            return true;
        }
        return false;
    case QEvent::Hide:
    case QEvent::Leave:
        m_timer.cancel();
        return false;
    default:
        return false;
    }
}
