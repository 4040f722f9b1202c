/*
 * Paints the ruler, the layer blocks and their waves into a cached picture, and the layer names in
 * a widget of their own. Painting the lanes copies from the picture and rebuilds it only when it
 * is stale or its size no longer fits, so a change in the tracks or shapes needs invalidate() to
 * show. The lanes also take input: a drag scrolls the timeline, a press without a drag is passed
 * on as a tap, and arrow keys step the playhead.
 */
#include "features/practice/screens/studio/timeline_lanes.h"

#include "features/practice/screens/studio/demo_studio_state.h"
#include "features/practice/screens/studio/layer_card.h"
#include "features/practice/screens/studio/playhead_accessible.h"
#include "features/practice/screens/studio/track_timeline.h"
#include "kit/ui/ui_theme.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

TimelineLanes::TimelineLanes(TrackTimeline& timeline, QWidget* parent)
    : QWidget(parent)
    , m_timeline(timeline)
{
    // Before anything asks for the lanes' accessible node: the first answer is kept.
    PlayheadAccessible::install();
    setObjectName(QStringLiteral("timeline.lanes"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Playhead"));
}

// Only marks the picture; redraw() runs in the next paint event, so several calls in a row cost
// one rebuild.
void TimelineLanes::invalidate()
{
    m_stale = true;
    update();
}

void TimelineLanes::redraw()
{
    ++m_repaints;
    const qreal dpr = devicePixelRatioF();
    // Allocated in physical pixels but painted in widget coordinates, which keeps it sharp on
    // scaled screens.
    m_picture = QPixmap(size() * dpr);
    m_picture.setDevicePixelRatio(dpr);
    m_picture.fill(Qt::transparent);
    QPainter p(&m_picture);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& c = uiColours();
    const TimelineGeometry& g = m_timeline.geometry();

    // Ruler.
    const int interval = timelineTickInterval(g.pixelsPerSecond);
    QFont font = p.font();
    font.setPixelSize(9);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    for (long long t = 0;; t += interval) {
        const double x = double(t) * g.pixelsPerSecond;
        if (x > width() + 1)
            break;
        p.fillRect(QRectF(x, kRuler - 5, 1, 5), c.outlineVariant);
        const QString label = timelineTime(t * 1000);
        // Pulls a label near the right edge back inside; the inner max covers a widget narrower
        // than the text.
        const double left = std::clamp(x + 2, 0.0, std::max(0.0, width() - metrics.horizontalAdvance(label)));
        p.setPen(c.onSurfaceVariant);
        p.drawText(QPointF(left, metrics.ascent()), label);
    }

    // Lanes.
    const auto& tracks = m_timeline.m_state.project()->tracks;
    for (int i = 0; i < tracks.size(); ++i) {
        const DemoTrack& t = *tracks[i];
        const double top = kRuler + kRulerGap + i * (kLane + kLaneGap);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(c.surfaceContainerHighest, 0.4));
        p.drawRoundedRect(QRectF(0, top, width(), kLane), 3, 3);
        const QColor colour = LayerCard::layerColour(i);
        // The block shows just the kept part. At 10 px/s, offset 2000, duration 10000 and trims of
        // 500 and 1000 ms run from 2500 to 11000 ms: left 25, width 85.
        const double left = g.xOf(t.offsetMs + t.trimStartMs);
        // At least 3 px keep a very short layer visible; the max stops the upper bound from
        // falling below that.
        const double blockWidth = std::clamp(g.xOf(t.offsetMs + t.durationMs - t.trimEndMs) - left, 3.0, std::max(3.0, g.content));
        const QRectF block(left, top, blockWidth, kLane);
        p.setBrush(withAlpha(colour, t.muted ? 0.16 : 0.26));
        p.drawRoundedRect(block, 3, 3);
        // Without peaks the lane still shows its block, just no wave.
        const auto shape = m_timeline.shapes().constFind(TrackTimeline::shapeKey(t));
        if (shape == m_timeline.shapes().constEnd() || shape->peaks.empty())
            continue;
        const std::vector<double> peaks = keptPeaks(shape->peaks, t.durationMs, t.trimStartMs, t.trimEndMs);
        QPainterPath wave = laneWavePath(peaks, block.width(), block.height());
        wave.translate(block.topLeft());
        p.setBrush(withAlpha(colour, t.muted ? 0.4 : 0.95));
        p.drawPath(wave);
    }
    m_stale = false;
}

void TimelineLanes::paintEvent(QPaintEvent* event)
{
    // Comparing against the scaled size also catches a move to a screen with another pixel ratio.
    if (m_stale || m_picture.size() != size() * devicePixelRatioF())
        redraw();
    QPainter p(this);
    // The source rectangle is in the pixmap's physical pixels, hence the scaling.
    p.drawPixmap(event->rect(), m_picture, QRectF(event->rect().topLeft() * devicePixelRatioF(), event->rect().size() * devicePixelRatioF()));
}

void TimelineLanes::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_dragging = false;
    // Global, because scrolling moves the lanes under the pointer and would distort a local
    // distance.
    m_pressAt = event->globalPosition().toPoint();
    m_scrollAtPress = m_timeline.m_scroll->horizontalScrollBar()->value();
}

void TimelineLanes::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const int dx = event->globalPosition().toPoint().x() - m_pressAt.x();
    // Up to 6 px still counts as a tap; once past that, the press stays a drag even if the pointer
    // returns.
    if (!m_dragging && std::abs(dx) > 6)
        m_dragging = true;
    if (m_dragging) {
        // The content follows the pointer: pressed at scroll 100 and moved 20 px right gives 80.
        m_timeline.m_scroll->horizontalScrollBar()->setValue(m_scrollAtPress - dx);
        m_timeline.holdFollow();
    }
}

void TimelineLanes::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (m_dragging)
        m_timeline.holdFollow();
    else
        m_timeline.tapAt(event->position().x());
    m_dragging = false;
}

void TimelineLanes::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Up)
        m_timeline.stepPlayhead(1);
    else if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Down)
        m_timeline.stepPlayhead(-1);
    else
        QWidget::keyPressEvent(event);
}

TimelineNames::TimelineNames(TrackTimeline& timeline, QWidget* parent)
    : QWidget(parent)
    , m_timeline(timeline)
{
    setObjectName(QStringLiteral("timeline.names"));
}

void TimelineNames::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& c = uiColours();
    const double scale = m_timeline.geometry().gutterScale;
    QFont font = p.font();
    font.setPixelSize(int(std::lround(11 * scale)));
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const auto& tracks = m_timeline.m_state.project()->tracks;
    for (int i = 0; i < tracks.size(); ++i) {
        const DemoTrack& t = *tracks[i];
        // Row i starts at 22 + 25i, so the third is at 72. These are plain numbers, separate from
        // the constants in redraw(), so a change to the lane heights there needs one here too.
        const double top = 22 + i * 25;
        QColor dot = LayerCard::layerColour(i);
        dot.setAlphaF(t.muted ? 0.4f : 1.0f);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(QRectF(2, top + 10 - 4.5, 9, 9));
        p.setPen(t.muted ? c.onSurfaceVariant : c.onSurface);
        const QString name = metrics.elidedText(t.name, Qt::ElideRight, width() - 18);
        p.drawText(QRectF(16, top, width() - 16, 20), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
    }
}
