/*
 * Draws two thumbs on a track and turns presses, drags and keys into requests, without moving the
 * thumbs itself. Input goes through request(), which emits the wanted pair; the stored pair
 * changes only in setValues. xFor and valueAt map between values and pixels over the same track
 * ends, so painting and hit testing agree. m_dragging lasts from press to release, while
 * m_focusThumb stays behind to tell the keys which thumb to move.
 */
#include "kit/ui/range_slider.h"

#include "kit/ui/ui_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kThumbRadius = 10.0;
constexpr double kTrackHeight = 4.0;
} // namespace

RangeSlider::RangeSlider(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rangeSlider"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&UiTheme::instance(), &UiTheme::changed, this, qOverload<>(&QWidget::update));
}

void RangeSlider::setBounds(double minimum, double maximum)
{
    m_min = minimum;
    // A maximum below the minimum shrinks the bounds to a single point; std::clamp needs m_min <=
    // m_max.
    m_max = std::max(minimum, maximum);
    setValues(m_start, m_end);
}

void RangeSlider::setValues(double start, double end)
{
    start = std::clamp(start, m_min, m_max);
    end = std::clamp(end, m_min, m_max);
    // 0.8 and 0.3 are stored as 0.3 and 0.8. Painting and request() rely on m_start <= m_end.
    if (start > end)
        std::swap(start, end);
    // Compared after clamping and ordering, so an owner that answers with the pair already shown
    // causes no repaint.
    if (start == m_start && end == m_end)
        return;
    m_start = start;
    m_end = end;
    update();
}

// Thumb centres stay 12 pixels from the edges, which leaves room for the radius of 10.
double RangeSlider::trackLeft() const { return kThumbRadius + 2; }
// Below a width of 24 the track gets length zero rather than a negative one.
double RangeSlider::trackRight() const { return std::max(trackLeft(), width() - kThumbRadius - 2); }

double RangeSlider::xFor(double value) const
{
    const double span = m_max - m_min;
    // With empty bounds every value sits at the left end, and nothing is divided by zero.
    const double f = span > 0 ? (value - m_min) / span : 0.0;
    return trackLeft() + f * (trackRight() - trackLeft());
}

double RangeSlider::valueAt(double x) const
{
    const double w = trackRight() - trackLeft();
    // At a width of 240 the track runs from 12 to 228, so x = 120 gives (120 - 12) / 216 = 0.5,
    // the middle of the bounds. A drag beyond either end stays at that bound.
    const double f = w > 0 ? std::clamp((x - trackLeft()) / w, 0.0, 1.0) : 0.0;
    return m_min + f * (m_max - m_min);
}

QSize RangeSlider::sizeHint() const { return {240, int(kThumbRadius * 2 + 16)}; }

void RangeSlider::request(Thumb thumb, double value)
{
    // A key step can overshoot: in 0..1, 0.995 + 0.01 is cut to 1.0. With the pair 0.3 and 0.7,
    // moving the start to 0.9 then asks for 0.7 and 0.7.
    value = std::clamp(value, m_min, m_max);
    // A thumb stops at the other one rather than passing it.
    if (thumb == Thumb::start)
        emit rangeRequested(std::min(value, m_end), m_end);
    else if (thumb == Thumb::end)
        emit rangeRequested(m_start, std::max(value, m_start));
}

void RangeSlider::paintEvent(QPaintEvent*)
{
    const auto& c = coloursOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cy = height() / 2.0;
    const double sx = xFor(m_start);
    const double ex = xFor(m_end);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(c.primary, 0.24));
    p.drawRoundedRect(QRectF(trackLeft(), cy - kTrackHeight / 2, trackRight() - trackLeft(), kTrackHeight), 2, 2);
    p.setBrush(isEnabled() ? c.primary : withOpacity(c.onSurface, 0.38));
    p.drawRoundedRect(QRectF(sx, cy - kTrackHeight / 2, ex - sx, kTrackHeight), 2, 2);
    for (const auto& [x, thumb] : {std::pair{sx, Thumb::start}, std::pair{ex, Thumb::end}}) {
        if (hasFocus() && thumb == m_focusThumb) {
            p.setBrush(withOpacity(c.primary, 0.16));
            p.drawEllipse(QPointF(x, cy), kThumbRadius + 6, kThumbRadius + 6);
            // The halo changed the brush, so the solid colour is put back for this thumb and the
            // one after it.
            p.setBrush(isEnabled() ? c.primary : withOpacity(c.onSurface, 0.38));
        }
        p.drawEllipse(QPointF(x, cy), kThumbRadius, kThumbRadius);
    }
}

void RangeSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const double x = event->position().x();
    // With both thumbs at 100, a press at 90 is 10 away from each and takes the start, while one
    // at 110 takes the end.
    const double ds = std::abs(x - xFor(m_start));
    const double de = std::abs(x - xFor(m_end));
    // On a shared spot the thumb that can move that way wins.
    if (ds == de)
        m_dragging = x < xFor(m_start) ? Thumb::start : Thumb::end;
    else
        m_dragging = ds < de ? Thumb::start : Thumb::end;
    m_focusThumb = m_dragging;
    // The press itself already asks for a value, so a click on the track moves the nearer thumb
    // without a drag.
    request(m_dragging, valueAt(x));
    event->accept();
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging == Thumb::none)
        return;
    request(m_dragging, valueAt(event->position().x()));
    event->accept();
}

void RangeSlider::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = Thumb::none;
    event->accept();
}

void RangeSlider::keyPressEvent(QKeyEvent* event)
{
    // Within bounds of 0..50 one key press moves a thumb by 0.5.
    const double step = (m_max - m_min) / 100.0;
    const double current = m_focusThumb == Thumb::start ? m_start : m_end;
    switch (event->key()) {
    case Qt::Key_Left:
        request(m_focusThumb, current - step);
        break;
    case Qt::Key_Right:
        request(m_focusThumb, current + step);
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        m_focusThumb = m_focusThumb == Thumb::start ? Thumb::end : Thumb::start;
        update();
        break;
    default:
        QWidget::keyPressEvent(event);
        // Leaves before accept(), so an unused key can still reach the parent.
        return;
    }
    event->accept();
}
