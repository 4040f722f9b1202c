/*
 * Draws the loop region and the playhead over the lanes and places the two loop markers, on the
 * same x scale as the lanes. A drag on a marker goes to TrackTimeline::dragMarker, which changes
 * the mixer's loop and calls refresh, and refresh then moves the marker. The markers take their
 * height from the overlay, so its geometry has to be set before refresh runs.
 */
#include "features/practice/screens/studio/timeline_overlay.h"

#include "features/practice/mixer/demo_mixer.h"
#include "features/practice/screens/studio/demo_studio_state.h"
#include "features/practice/screens/studio/timeline_lanes.h"
#include "features/practice/screens/studio/track_timeline.h"
#include "kit/ui/ui_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

QColor loopColour()
{
    const ColorScheme& c = uiColours();
    return c.tertiary.isValid() ? c.tertiary : c.secondary;
}

qint64 toMs(std::chrono::microseconds us)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(us).count();
}

} // namespace

LoopMarker::LoopMarker(const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
{
    setObjectName(QStringLiteral("timeline.marker") + label);
    setCursor(Qt::SizeHorCursor);
    setFixedWidth(44);
}

void LoopMarker::setColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

void LoopMarker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor line = m_colour;
    line.setAlphaF(0.8);
    // The line covers x 21 to 23 and the badge 14 to 30, so both centre on 22, half the fixed
    // width of 44; refresh and mouseMoveEvent subtract the same 22.
    p.fillRect(QRectF(21, 18, 2, height() - 18), line);
    p.setPen(Qt::NoPen);
    p.setBrush(m_colour);
    const QRectF badge(14, 2, 16, 14);
    p.drawRoundedRect(badge, 4, 4);
    QFont font = p.font();
    font.setPixelSize(9);
    font.setWeight(QFont::Black);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, m_label);
}

void LoopMarker::mouseMoveEvent(QMouseEvent* event)
{
    // A pointer at x 30 reports 8, its distance to the right of the line.
    if (event->buttons() & Qt::LeftButton)
        emit dragged(event->position().x() - 22);
}

TimelineOverlay::TimelineOverlay(TrackTimeline& timeline, QWidget* parent)
    : QWidget(parent)
    , m_timeline(timeline)
{
    setObjectName(QStringLiteral("timeline.overlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The markers are children of the parent, not of the overlay, because a widget that is
    // transparent for mouse events also keeps its children from getting them.
    m_a = new LoopMarker(QStringLiteral("A"), parent);
    m_b = new LoopMarker(QStringLiteral("B"), parent);
    connect(m_a, &LoopMarker::dragged, this, [this](double dx) { m_timeline.dragMarker(true, dx); });
    connect(m_b, &LoopMarker::dragged, this, [this](double dx) { m_timeline.dragMarker(false, dx); });
    m_a->hide();
    m_b->hide();
}

void TimelineOverlay::refresh()
{
    const DemoMixer* mixer = m_timeline.m_state.m_mixer;
    const TimelineGeometry& g = m_timeline.geometry();
    // The mixer's loop start wins over a first tap that still waits for its second.
    std::optional<qint64> a = mixer && mixer->loopStart() ? std::optional(toMs(*mixer->loopStart())) : m_timeline.loopFirstMs();
    std::optional<qint64> b = mixer && mixer->loopEnd() ? std::optional(toMs(*mixer->loopEnd())) : std::nullopt;
    const QColor colour = loopColour();
    auto place = [&](LoopMarker* marker, std::optional<qint64> at) {
        marker->setVisible(at.has_value());
        if (!at)
            return;
        marker->setColour(colour);
        marker->setGeometry(int(std::lround(g.xOf(*at) - 22)), 0, 44, height());
        // B is placed after A, so it lies on top and takes the pointer where the two overlap.
        marker->raise();
    };
    place(m_a, a);
    place(m_b, a ? b : std::nullopt);
    update();
}

void TimelineOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const DemoMixer* mixer = m_timeline.m_state.m_mixer;
    const TimelineGeometry& g = m_timeline.geometry();
    if (mixer && mixer->loopStart() && mixer->loopEnd()) {
        const double xa = g.xOf(toMs(*mixer->loopStart()));
        const double xb = g.xOf(toMs(*mixer->loopEnd()));
        QColor region = loopColour();
        region.setAlphaF(0.1);
        // min and abs keep the width from going negative whichever end lies further left.
        p.fillRect(QRectF(std::min(xa, xb), TimelineLanes::kRuler, std::abs(xb - xa), height() - TimelineLanes::kRuler), region);
    }
    const double x = g.xOf(m_timeline.positionMs());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(uiColours().primary);
    p.drawRoundedRect(QRectF(x - 5.5, TimelineLanes::kRuler - 7, 11, 7), 2, 2);
    p.drawRect(QRectF(x - 1, TimelineLanes::kRuler, 2, height() - TimelineLanes::kRuler));
}
