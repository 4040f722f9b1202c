/*
 * Draws three rows of bars whose sideways offset follows a phase, and advances that phase between
 * readings. setInputs() takes a reading and starts or stops the ticker; each tick() adds the drift
 * rate times the elapsed time to the local phase. Both take painterInputs() before the change and
 * compare it afterwards, so a frame that would look the same asks for no repaint.
 */
#include "features/tuner/screens/strobe_band.h"

#include "features/setlist/stage/frame_ticker.h"
#include "features/tuner/screens/tuner_colours.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

struct Row {
    double barWidth;
    int speed;
    double activeAlpha;
};

constexpr Row kRows[] = {{26, 1, 0.55}, {16, 2, 0.49}, {9, 4, 0.43}};

} // namespace

// The fraction of a turn times the speed gives the shift in periods, wrapped to one period so the
// phase may grow without limit. fmod keeps the sign, so a negative result needs a period added:
// phase -pi/2, period 52 and speed 1 give -13, then 39.
double StrobeBandPainter::rowOffset(double phase, double period, int speed)
{
    const double offset = std::fmod(phase / (2 * std::numbers::pi) * period * speed, period);
    return offset < 0 ? offset + period : offset;
}

bool StrobeBandPainter::shouldRepaint(const Inputs& before, const Inputs& now)
{
    if (before.phase != now.phase || before.active != now.active || before.inTune != now.inTune)
        return true;
    // The bars take the accent only while a note is off pitch; in tune or silent it is not drawn.
    return now.active && !now.inTune && before.accent != now.accent;
}

void StrobeBandPainter::paint(QPainter& painter, QSizeF size, const Inputs& in)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    const QColor bar = in.inTune ? in.inTuneColour : in.active ? in.accent : in.outline;
    painter.fillRect(QRectF(QPointF(0, 0), size), in.inTune ? withAlpha(in.inTuneColour, 0.10) : withAlpha(in.outline, 0.08));

    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        const Row& row = kRows[i];
        const double alpha = in.inTune ? 0.85 : in.active ? row.activeAlpha : 0.18;
        painter.setBrush(withAlpha(bar, alpha));
        const double period = 2 * row.barWidth;
        const double top = i * h / 3 + 3;
        const double bottom = i * h / 3 + h / 3 - 3;
        // Starts one period further left so that a bar cut by the left edge is still drawn: with
        // period 52 and offset 39 the first bar begins at -13.
        for (double x = -period + rowOffset(in.phase, period, row.speed); x < w; x += period)
            painter.drawRoundedRect(QRectF(x, top, row.barWidth, bottom - top), 4, 4);
    }
}

StrobeBand::StrobeBand(std::unique_ptr<FrameTicker> ticker, QWidget* parent) : QWidget(parent), m_ticker(std::move(ticker))
{
    setObjectName(QStringLiteral("tunerView.strobe"));
    setFixedHeight(kHeight);
    m_ticker->setCallback([this](qint64 elapsedUs) { tick(elapsedUs); });
    if (drifting())
        m_ticker->start();
}

// The callback holds this, so the ticker is stopped before the members go.
StrobeBand::~StrobeBand() { m_ticker->stop(); }

bool StrobeBand::drifting() const { return m_inputs.active && !m_inputs.inTune && m_inputs.driftRate != 0.0; }

bool StrobeBand::tickerRunning() const { return m_ticker->isRunning(); }

double StrobeBand::drawnPhase() const { return m_inputs.inTune ? 0.0 : m_phase; }

StrobeBandPainter::Inputs StrobeBand::painterInputs() const
{
    return {drawnPhase(), m_inputs.active, m_inputs.inTune, m_inputs.accent, m_inputs.inTuneColour, m_inputs.outline};
}

void StrobeBand::repaintIfNeeded(const StrobeBandPainter::Inputs& before)
{
    if (StrobeBandPainter::shouldRepaint(before, painterInputs()))
        update();
}

void StrobeBand::tick(qint64 elapsedUs)
{
    // Zero marks a fresh start: the first tick after it only records the time, so a pause in
    // drifting does not make the phase jump.
    const double dt = m_lastElapsedUs == 0 ? 0.0 : double(elapsedUs - m_lastElapsedUs) / 1e6;
    m_lastElapsedUs = elapsedUs;
    if (drifting() && dt > 0) {
        const auto before = painterInputs();
        m_phase += m_inputs.driftRate * dt;
        repaintIfNeeded(before);
    }
}

void StrobeBand::setInputs(const Inputs& inputs)
{
    const auto before = painterInputs();
    // Compared with the last reading's phase, not the drifted m_phase, so a call that only changes
    // a colour does not pull the bars back.
    const bool newPhase = inputs.phase != m_inputs.phase;
    m_inputs = inputs;
    if (newPhase)
        m_phase = inputs.phase;
    if (drifting() && !m_ticker->isRunning()) {
        m_lastElapsedUs = 0;
        m_ticker->start();
    } else if (!drifting() && m_ticker->isRunning()) {
        m_ticker->stop();
    }
    repaintIfNeeded(before);
}

QSize StrobeBand::sizeHint() const { return {400, kHeight}; }

void StrobeBand::paintEvent(QPaintEvent*)
{
    ++m_paintCount;
    QPainter painter(this);
    // Clipped to the band's rounded outline.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.setClipPath(outline);
    StrobeBandPainter::paint(painter, size(), painterInputs());
}
