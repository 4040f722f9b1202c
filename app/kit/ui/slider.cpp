/*
 * Turns mouse and key input into a value within a range and paints it as track, thumb and bubble.
 * Values entering through setValue(), the pointer or keys pass through snapped(), so m_value stays
 * inside the range and on a division. User input goes on through moveTo(), which emits changed()
 * between changeStarted() and changeEnded(); the setters emit nothing. valueAt() and positionOf()
 * convert between pixels and values with the same inset, so pointer and painted thumb agree.
 */
#include "kit/ui/slider.h"

#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kThumbRadius = 10.0;
constexpr double kTrackHeight = 4.0;
// Larger than kThumbRadius, so the thumb stays whole at both ends of the track.
constexpr double kHorizontalInset = 12.0;
constexpr double kBubbleHeight = 28.0;
constexpr double kBubbleGap = 6.0;
constexpr double kThumbArea = 32.0;
} // namespace

// A maximum below the minimum collapses the range to one point: 5 and 2 give 5..5.
Slider::Slider(double minimum, double maximum, QWidget* parent)
    : QWidget(parent), m_min(minimum), m_max(std::max(minimum, maximum)), m_value(minimum)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&UiTheme::instance(), &UiTheme::changed, this, qOverload<>(&QWidget::update));
}

void Slider::setColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

void Slider::setRange(double minimum, double maximum)
{
    m_min = minimum;
    m_max = std::max(minimum, maximum);
    // The old value may lie outside the new range or between its steps; it is corrected without a
    // signal.
    m_value = snapped(m_value);
    update();
}

void Slider::setDivisions(int divisions)
{
    m_divisions = std::max(0, divisions);
    m_value = snapped(m_value);
    update();
}

void Slider::setValue(double value)
{
    const double v = snapped(value);
    if (v == m_value)
        return;
    m_value = v;
    update();
}

void Slider::setValueLabel(std::function<QString(double)> label)
{
    m_label = std::move(label);
    // The size hint grows when a label is set: 32 px without one, 32 + 28 + 6 = 66 px with one at
    // text scale 1.
    updateGeometry();
    update();
}

QString Slider::valueLabel() const { return m_label ? m_label(m_value) : QString(); }

double Slider::snapped(double value) const
{
    // std::clamp() would let NaN through, and it would then spoil every later comparison.
    if (std::isnan(value))
        return m_min;
    double v = std::clamp(value, m_min, m_max);
    if (m_divisions > 0 && m_max > m_min) {
        const double unit = (m_max - m_min) / m_divisions;
        // Rounds to the nearest step counted from m_min: in 0..10 with 4 divisions the unit is
        // 2.5, so 6 is 2.4 units, becomes 2 and gives 5. The second clamp catches a rounding error
        // just past an end.
        v = m_min + std::round((v - m_min) / unit) * unit;
        v = std::clamp(v, m_min, m_max);
    }
    return v;
}

double Slider::step() const
{
    const double span = m_max - m_min;
    return m_divisions > 0 ? span / m_divisions : span / 100.0;
}

double Slider::valueAt(double x) const
{
    const double usable = width() - 2 * kHorizontalInset;
    if (usable <= 0)
        return m_min;
    // At a width of 224 the track is 200 px long, so x = 62 gives t = 0.25. Positions beyond the
    // track count as its ends.
    const double t = std::clamp((x - kHorizontalInset) / usable, 0.0, 1.0);
    return snapped(m_min + t * (m_max - m_min));
}

double Slider::positionOf(double value) const
{
    const double span = m_max - m_min;
    // An empty range puts the thumb at the left end instead of dividing by zero.
    const double t = span > 0 ? (std::clamp(value, m_min, m_max) - m_min) / span : 0.0;
    return kHorizontalInset + t * (width() - 2 * kHorizontalInset);
}

// Measured from the bottom, so the height added for the bubble lies above the track.
double Slider::trackY() const { return height() - kThumbArea / 2; }

QSize Slider::sizeHint() const
{
    const double bubble = m_label ? (kBubbleHeight + kBubbleGap) * textScaleFactor() : 0.0;
    return QSize(200, int(std::ceil(kThumbArea + bubble)));
}

QSize Slider::minimumSizeHint() const { return QSize(int(4 * kHorizontalInset), sizeHint().height()); }

void Slider::moveTo(double value)
{
    const double v = snapped(value);
    if (v == m_value)
        return;
    m_value = v;
    update();
    emit changed(m_value);
}

void Slider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        // Lets the parent have the press.
        event->ignore();
        return;
    }
    // Both flags are set before the signal, so a slot that asks isDragging() gets true.
    // changeStarted() carries the value from before the press.
    m_dragging = true;
    m_showLabel = true;
    emit changeStarted(m_value);
    moveTo(valueAt(event->position().x()));
    // Needed even when the press does not change the value: the bubble and the halo appear.
    update();
}

void Slider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    moveTo(valueAt(event->position().x()));
}

void Slider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    // Cleared before changeEnded(), so its slots already see the drag as over.
    m_dragging = false;
    m_showLabel = false;
    update();
    emit changeEnded(m_value);
}

void Slider::keyPressEvent(QKeyEvent* event)
{
    double target = m_value;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: target = m_value - step(); break;
    case Qt::Key_Right:
    case Qt::Key_Up: target = m_value + step(); break;
    // At least one step, or snapping would undo the move: in 0..10 with 4 divisions a tenth takes
    // 5 to 6, which snaps back to 5.
    case Qt::Key_PageDown: target = m_value - std::max(step(), (m_max - m_min) / 10.0); break;
    case Qt::Key_PageUp: target = m_value + std::max(step(), (m_max - m_min) / 10.0); break;
    case Qt::Key_Home: target = m_min; break;
    case Qt::Key_End: target = m_max; break;
    default: QWidget::keyPressEvent(event); return;
    }
    if (!isEnabled())
        return;
    m_showLabel = true;
    // Each key press, repeats included, is a complete change of its own. At an end of the range it
    // starts and ends with no changed() between.
    emit changeStarted(m_value);
    moveTo(target);
    emit changeEnded(m_value);
    update();
}

void Slider::keyReleaseEvent(QKeyEvent* event)
{
    // A held key sends a release with each repeat; hiding the bubble on those would make it
    // flicker.
    if (!event->isAutoRepeat() && m_showLabel && !m_dragging) {
        m_showLabel = false;
        update();
    }
    QWidget::keyReleaseEvent(event);
}

void Slider::focusOutEvent(QFocusEvent* event)
{
    // The release of a key still held goes to the widget that now has the focus, so the bubble is
    // hidden here.
    if (!m_dragging)
        m_showLabel = false;
    update();
    QWidget::focusOutEvent(event);
}

void Slider::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = coloursOf(this);
    const bool enabled = isEnabled();
    const bool own = m_colour.isValid();
    const QColor active = !enabled ? withOpacity(c.onSurface, 0.38) : own ? m_colour : c.primary;
    const QColor inactive = !enabled ? withOpacity(c.onSurface, 0.12) : own ? withOpacity(m_colour, 0.24) : c.primaryContainer;
    // Text and ticks on an own colour: white or black, whichever reads.
    const QColor onActive = !own ? c.onPrimary : qGray(m_colour.rgb()) < 150 ? QColor(Qt::white) : QColor(Qt::black);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double y = trackY();
    const double left = kHorizontalInset;
    const double right = width() - kHorizontalInset;
    const double x = positionOf(m_value);

    p.setPen(Qt::NoPen);
    p.setBrush(inactive);
    p.drawRoundedRect(QRectF(left, y - kTrackHeight / 2, right - left, kTrackHeight), 2, 2);
    p.setBrush(active);
    p.drawRoundedRect(QRectF(left, y - kTrackHeight / 2, x - left, kTrackHeight), 2, 2);

    // Ticks only while they stay apart enough to read as steps.
    if (m_divisions > 0 && (right - left) / m_divisions >= 6.0) {
        // One tick more than there are divisions, as both ends get one.
        for (int i = 0; i <= m_divisions; ++i) {
            const double tx = left + (right - left) * i / m_divisions;
            p.setBrush(tx <= x ? withOpacity(onActive, 0.54) : withOpacity(own ? m_colour : c.onPrimaryContainer, 0.38));
            p.drawEllipse(QPointF(tx, y), 1.0, 1.0);
        }
    }

    if (hasFocus() || m_dragging) {
        p.setBrush(withOpacity(active, 0.12));
        p.drawEllipse(QPointF(x, y), kThumbRadius + 8, kThumbRadius + 8);
    }
    p.setBrush(active);
    p.drawEllipse(QPointF(x, y), kThumbRadius, kThumbRadius);

    if (!valueLabelShown())
        return;
    const QString text = valueLabel();
    const QFont font = themeOf(this).text.labelLarge.font();
    const QFontMetricsF fm(font);
    const double bubbleH = kBubbleHeight * textScaleFactor();
    // At least as wide as high, so a short text gives a circle, not a squeezed pill.
    const double w = std::max(bubbleH, fm.horizontalAdvance(text) + 20);
    // Kept inside the widget near the ends. The inner max keeps the upper bound from falling below
    // 0 when the bubble is wider than the widget, which std::clamp() does not allow.
    const double bx = std::clamp(x - w / 2, 0.0, std::max(0.0, width() - w));
    const QRectF bubble(bx, y - kThumbRadius - kBubbleGap - bubbleH, w, bubbleH);
    p.setBrush(active);
    p.drawRoundedRect(bubble, bubbleH / 2, bubbleH / 2);
    p.setFont(font);
    p.setPen(onActive);
    p.drawText(bubble, Qt::AlignCenter | Qt::TextSingleLine, text);
}
