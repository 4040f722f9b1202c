/*
 * Draws the switch by hand on top of QAbstractButton, which keeps the checked and pressed state
 * and handles clicks and keys; only hover is tracked here. The layers go from back to front:
 * track, border, halo, thumb.
 */
#include "kit/ui/switch.h"

#include "kit/ui/ui_theme.h"

#include <QPainter>
#include <QPainterPath>

Switch::Switch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&UiTheme::instance(), &UiTheme::changed, this, qOverload<>(&QWidget::update));
}

void Switch::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = coloursOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double opacity = isEnabled() ? 1.0 : 0.38;
    // The 2-px border straddles its path, so the inset of 1 px keeps its outer half inside the
    // widget. At 52 × 32 the track is 50 × 30 with end radii of 15.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(track, track.height() / 2, track.height() / 2);
    const bool on = isChecked();
    p.fillPath(shape, withOpacity(on ? c.primary : c.surfaceContainerHighest, opacity));
    if (!on) {
        p.setPen(QPen(withOpacity(c.outline, opacity), 2));
        p.drawPath(shape);
    }
    const double thumb = (on || isDown()) ? 24 : 16;
    // The thumb shares its centre with the track's round end: at 52 px wide, x is 51 - 15 = 36
    // when on and 1 + 15 = 16 when off.
    const double cx = on ? track.right() - track.height() / 2 : track.left() + track.height() / 2;
    const QPointF centre(cx, track.center().y());
    if (isEnabled() && (m_hovered || hasFocus() || isDown())) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(on ? c.primary : c.onSurface, isDown() ? 0.12 : 0.08));
        p.drawEllipse(centre, 20, 20);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(on ? c.onPrimary : c.outline, opacity));
    p.drawEllipse(centre, thumb / 2, thumb / 2);
}

void Switch::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Switch::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
