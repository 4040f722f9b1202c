#include "kit/ui/pressable_button.h"

#include "kit/ui/focus_visibility.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeySequence>

void PressableButton::setLabel(const QString& label)
{
    // Screens set their labels on every refresh; an unchanged one must not relayout or repaint.
    if (label == text())
        return;
    setText(label);
    setShortcut(QKeySequence()); // setText() turned an "&" into a mnemonic
    updateGeometry();
    update();
}

void PressableButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PressableButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PressableButton::focusInEvent(QFocusEvent* event)
{
    m_focusShown = showsFocus(event->reason());
    update();
    QAbstractButton::focusInEvent(event);
}

void PressableButton::focusOutEvent(QFocusEvent* event)
{
    m_focusShown = false;
    update();
    QAbstractButton::focusOutEvent(event);
}
