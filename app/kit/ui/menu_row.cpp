/*
 * Turns pointer and key input on one row into two calls that a subclass answers, choose() and
 * moveOn(). Focus changes set m_focusShown, hover is read from Qt while painting, and both ask for
 * a repaint, so paintEvent alone decides how the row looks.
 */
#include "kit/ui/menu_row.h"

#include "kit/ui/focus_visibility.h"
#include "kit/ui/ui_theme.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

MenuRow::MenuRow(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void MenuRow::paintEvent(QPaintEvent*)
{
    if (!isEnabled() || !(underMouse() || m_focusShown))
        return;
    QPainter p(this);
    // Shown focus wins over hover: a row with both gets 0.10, not 0.08.
    p.fillRect(rect(), withOpacity(uiColours().onSurface, m_focusShown ? 0.10 : 0.08));
}

bool MenuRow::event(QEvent* e)
{
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
        update();
    return QWidget::event(e);
}

void MenuRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the row that was pressed, so dragging off it before letting go
    // chooses nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        choose();
}

void MenuRow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        choose();
        return;
    case Qt::Key_Down:
    case Qt::Key_Up:
        moveOn(event->key() == Qt::Key_Down);
        return;
    default:
        // The base class ignores other keys, which lets them travel on to the parent widget.
        QWidget::keyPressEvent(event);
    }
}

void MenuRow::focusInEvent(QFocusEvent* event)
{
    m_focusShown = showsFocus(event->reason());
    update();
    QWidget::focusInEvent(event);
}

void MenuRow::focusOutEvent(QFocusEvent* event)
{
    m_focusShown = false;
    update();
    QWidget::focusOutEvent(event);
}
