/*
 * Keeps the state that a subclass needs to paint itself: label, glyph name, hover and visible
 * focus. Each setter or event handler stores its value and asks for a repaint; the label and the
 * glyph also change the width, so they ask the layout to measure again.
 */
#include "kit/ui/pressable_button.h"

#include "kit/ui/focus_visibility.h"
#include "kit/ui/ui_theme.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeySequence>

PressableButton::PressableButton(const QString& label, QWidget* parent) : QAbstractButton(parent)
{
    setLabel(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    followTheme(this, [this]() {
        updateGeometry();
        update();
    });
}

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

void PressableButton::setIconName(const QString& name)
{
    // Like the label, an unchanged name costs no layout pass or repaint.
    if (name == m_iconName)
        return;
    m_iconName = name;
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
    // Decided once, on arrival: the reason comes only with this event, so the flag keeps the
    // answer for later paints.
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
