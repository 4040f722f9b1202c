/*
 * Adds theme styling and, when clickable, interaction feedback to a surface. The event handlers
 * keep three flags (hovered, pressed, focus shown) and ask for a repaint; painting turns them into
 * one translucent layer over what the base class drew. A click comes from a left press and release
 * inside the card, or from Return, Enter or Space.
 */
#include "kit/ui/card.h"

#include "kit/ui/focus_visibility.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QFocusEvent>
#include <QPainter>

Card::Card(QWidget* parent) : Surface(&ColorScheme::surfaceContainerHigh, CornerRadii::all(24), parent)
{
    setObjectName(QStringLiteral("card"));
    // The colour and radius given to Surface above are replaced by the theme's card style each
    // time this runs.
    followTheme(this, [this]() {
        const CardStyle& style = themeOf(this).components.card;
        setColour(style.background);
        setCornerRadii(CornerRadii::all(style.radius));
    });
}

void Card::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

void Card::paintEvent(QPaintEvent* event)
{
    Surface::paintEvent(event);
    // The flags are kept for plain cards too, so this test is what keeps their feedback from
    // showing.
    if (!m_clickable || !(m_hovered || m_pressed || m_focusShown))
        return;
    // State layers of the on-surface colour: hover 8 %, focus and press 10 %.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The layers don't add up: press or focus takes the place of hover.
    const double opacity = m_pressed || m_focusShown ? 0.10 : 0.08;
    p.fillPath(roundedPath(QRectF(rect()), cornerRadii()), withOpacity(coloursOf(this).onSurface, opacity));
}

void Card::enterEvent(QEnterEvent* event)
{
    // Noted even while the card isn't clickable, so one made clickable under the pointer shows its
    // hover at once.
    m_hovered = true;
    update();
    Surface::enterEvent(event);
}

void Card::leaveEvent(QEvent* event)
{
    m_hovered = false;
    // Leaving also drops a press in progress, so a release that comes later emits nothing.
    m_pressed = false;
    update();
    Surface::leaveEvent(event);
}

void Card::mousePressEvent(QMouseEvent* event)
{
    if (m_clickable && event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
        event->accept();
        return;
    }
    Surface::mousePressEvent(event);
}

void Card::mouseReleaseEvent(QMouseEvent* event)
{
    // A release counts only after a press that began on this card.
    if (m_clickable && event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        update();
        // Letting go outside the card cancels the click.
        if (rect().contains(event->position().toPoint()))
            emit clicked();
        event->accept();
        return;
    }
    Surface::mouseReleaseEvent(event);
}

void Card::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // The keyboard clicks on key press, without setting the pressed flag.
    if (m_clickable && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        emit clicked();
        return;
    }
    Surface::keyPressEvent(event);
}

void Card::focusInEvent(QFocusEvent* event)
{
    // The reason for the focus decides whether it is made visible.
    m_focusShown = showsFocus(event->reason());
    update();
    Surface::focusInEvent(event);
}

void Card::focusOutEvent(QFocusEvent* event)
{
    m_focusShown = false;
    update();
    Surface::focusOutEvent(event);
}
