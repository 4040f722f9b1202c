/*
 * Draws the cents scale and keeps the widget that shows it up to date. CentsLanePainter holds no
 * state: its mapping from cents to x places the zone, the ticks, the labels and the needle alike.
 * CentsLane stores the last inputs, asks the painter whether a new set changes the picture, and
 * paints from the stored set.
 */
#include "features/tuner/screens/cents_lane.h"

#include "features/tuner/screens/tuner_colours.h"
#include "kit/ui/box_shadow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

struct Tick {
    double length;
    double width;
    double alpha;
};

// Zero must be tested first, since it is also a multiple of 25.
Tick tickAt(int cents)
{
    if (cents == 0)
        return {26, 2.4, 0.85};
    if (cents % 25 == 0)
        return {18, 1.6, 0.5};
    return {10, 1.6, 0.25};
}

void roundLine(QPainter& painter, QPointF from, QPointF to, const QColor& colour, double width)
{
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(from, to);
}

} // namespace

// On a lane 400 wide, 0 cents falls at 200, 25 at 293 and 50 at 386.
double CentsLanePainter::x(QSizeF size, double cents)
{
    const double half = size.width() / 2;
    return half + cents / 50.0 * (half - kEdge);
}

bool CentsLanePainter::shouldRepaint(const Inputs& before, const Inputs& now)
{
    return before.value != now.value || before.active != now.active || before.accent != now.accent
           || before.muted != now.muted;
}

void CentsLanePainter::paint(QPainter& painter, QSizeF size, const Inputs& in)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The foot of the ticks: at the fixed height of 84 this is 58, which leaves the labels their
    // room from 64 to 78.
    const double y0 = size.height() - 26;

    const bool zoneLit = in.active && std::abs(in.value) <= kInTuneCents;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(in.inTune, zoneLit ? 0.32 : 0.14));
    // Drawn first so that the ticks and the needle lie on top of it.
    painter.drawRoundedRect(QRectF(QPointF(x(size, -kInTuneCents), y0 - 26), QPointF(x(size, kInTuneCents), y0 + 2)), 6, 6);

    for (int c = -50; c <= 50; c += 5) {
        const Tick tick = tickAt(c);
        const double at = x(size, c);
        roundLine(painter, {at, y0 - tick.length}, {at, y0}, withAlpha(in.muted, tick.alpha), tick.width);
    }

    QFont labelFont = painter.font();
    labelFont.setPixelSize(10);
    labelFont.setBold(true);
    painter.setFont(labelFont);
    painter.setPen(withAlpha(in.muted, 0.55));
    for (int c : {-50, -25, 0, 25, 50}) {
        const QString text = c > 0 ? QStringLiteral("+%1").arg(c) : QString::number(c);
        const QRectF box(x(size, c) - 20, y0 + 6, 40, 14);
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, text);
    }

    // A reading beyond the scale pins the needle at its end; without a note it rests at the
    // centre, faded and without glow.
    const double n = in.active ? std::clamp(in.value, -50.0, 50.0) : 0.0;
    const double nx = x(size, n);
    const QColor needle = in.active ? in.accent : withAlpha(in.muted, 0.3);
    if (in.active) {
        // The glow: the 7 wide line blurred (sigma 4 is a blur radius of 8).
        const QRectF glowLine(nx - 3.5, y0 - 34 - 3.5, 7, 34 + 7);
        paintBoxShadow(painter, glowLine, CornerRadii::all(3.5), BoxShadow{withAlpha(needle, 0.4), {}, 8, 0});
    }
    // Painted after the glow, which would otherwise tint the needle.
    roundLine(painter, {nx, y0 - 32}, {nx, y0}, needle, 2.6);
    QPainterPath triangle;
    triangle.moveTo(nx, y0 - 44);
    triangle.lineTo(nx + 6, y0 - 33);
    triangle.lineTo(nx - 6, y0 - 33);
    triangle.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.fillPath(triangle, needle);
}

CentsLane::CentsLane(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tunerView.lane"));
    setFixedHeight(int(CentsLanePainter::kHeight));
}

void CentsLane::setInputs(const CentsLanePainter::Inputs& inputs)
{
    // Compared before m_inputs is overwritten. The new inputs are stored even when no repaint
    // follows, so value() and inputs() stay current.
    const bool repaint = CentsLanePainter::shouldRepaint(m_inputs, inputs);
    m_inputs = inputs;
    if (repaint)
        update();
}

QSize CentsLane::sizeHint() const { return {400, int(CentsLanePainter::kHeight)}; }

void CentsLane::paintEvent(QPaintEvent*)
{
    // Counts the paint events actually delivered; several update() calls may be merged into one.
    ++m_paintCount;
    QPainter painter(this);
    CentsLanePainter::paint(painter, size(), m_inputs);
}
