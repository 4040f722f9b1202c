/*
 * Puts the timeline together and turns taps, marker drags and mixer ticks into seeks, loops and
 * scrolling. setInputs handles studio changes: relayout stores the new geometry first, then the
 * controls and the overlay read it. Mixer ticks take a shorter path through onMixerChanged, which
 * leaves the layout and the lanes' picture alone. Wave shapes arrive through a coroutine that runs
 * one pass at a time and fills m_shapes. m_followHold is both a timer id and a state: while it is
 * not zero, the lanes do not follow the playhead.
 */
#include "features/practice/screens/studio/track_timeline.h"

#include "core/async.h"
#include "data/audio_storage.h"
#include "kit/furniture/icon_button.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/text_label.h"
#include "kit/ui/text_scale.h"
#include "features/practice/mixer/demo_mixer.h"
#include "features/practice/screens/studio/demo_studio_state.h"
#include "features/practice/screens/studio/timeline_lanes.h"
#include "features/practice/screens/studio/timeline_overlay.h"

#include <QAccessible>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace {

// Milliseconds that following pauses after a scroll; the follow's own jump starts the pause too,
// so the lanes move in steps and not with each tick.
constexpr qint64 kFollowHoldMs = 2000;

qint64 toMs(std::chrono::microseconds us)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(us).count();
}

// What the lanes' picture shows, beside the geometry and the look.
QString laneSignature(const QList<std::shared_ptr<DemoTrack>>& tracks)
{
    // Shapes are not part of this, so loadShapesPass invalidates the lanes itself. The name is
    // added after the arg calls, so a %1 in it stays as text.
    QStringList parts;
    for (const auto& t : tracks)
        parts << QStringLiteral("%1:%2:%3:%4:%5:%6:%7")
                     .arg(t->id, t->fileName)
                     .arg(t->muted)
                     .arg(t->offsetMs)
                     .arg(t->durationMs)
                     .arg(t->trimStartMs)
                     .arg(t->trimEndMs)
              + t->name;
    return parts.join(QLatin1Char('|'));
}

} // namespace

QString TrackTimeline::shapeKey(const DemoTrack& track)
{
    return track.id + QLatin1Char(':') + track.fileName;
}

TrackTimeline::TrackTimeline(DemoStudioState& state, std::function<void(qint64)> onSeek, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_onSeek(std::move(onSeek))
{
    setObjectName(QStringLiteral("timeline"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new IconLabel(QStringLiteral("graphic_eq"), 18, &ColorScheme::onSurfaceVariant, this));
    auto* caption = new TextLabel(QStringLiteral("TIMELINE"), &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant, this);
    caption->setWeight(700);
    caption->setLetterSpacing(1.0);
    header->addWidget(caption);
    header->addStretch(1);
    m_time = new TextLabel(QString(), &TypeScale::labelMedium, &ColorScheme::onSurfaceVariant, this);
    m_time->setObjectName(QStringLiteral("timeline.time"));
    header->addWidget(m_time);
    m_loop = new IconButton(QStringLiteral("repeat"), QString(), this);
    m_loop->setObjectName(QStringLiteral("timeline.loop"));
    m_loop->setGlyphSize(17);
    m_loop->setFixedSize(44, 44);
    connect(m_loop, &IconButton::clicked, this, &TrackTimeline::toggleArming);
    header->addWidget(m_loop);
    header->addSpacing(8);
    m_reset = new IconButton(QStringLiteral("close"), QStringLiteral("Reset loop markers"), this);
    m_reset->setObjectName(QStringLiteral("timeline.reset"));
    m_reset->setGlyphSize(17);
    m_reset->setFixedSize(44, 44);
    connect(m_reset, &IconButton::clicked, this, &TrackTimeline::resetLoop);
    header->addWidget(m_reset);
    column->addLayout(header);

    auto* body = new QHBoxLayout;
    body->setSpacing(6);
    m_names = new TimelineNames(*this, this);
    body->addWidget(m_names, 0, Qt::AlignTop);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("timeline.scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_lanes = new TimelineLanes(*this);
    // As a child of the lanes the overlay scrolls with them, so both use the same x.
    m_overlay = new TimelineOverlay(*this, m_lanes);
    m_scroll->setWidget(m_lanes);
    body->addWidget(m_scroll, 1);
    column->addLayout(body);
    // A user's scroll (bar or wheel) holds the follow; the follow's own jump counts as well.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_autoScrolling)
            holdFollow();
    });

    m_hint = new TextLabel(QString(), &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant, this);
    m_hint->setObjectName(QStringLiteral("timeline.hint"));
    column->addWidget(m_hint);

    if (m_state.m_mixer)
        connect(m_state.m_mixer, &DemoMixer::changed, this, &TrackTimeline::onMixerChanged);
    // A theme change alters neither the geometry nor the signature, so relayout would not notice
    // it.
    connect(&UiTheme::instance(), &UiTheme::changed, this, [this] { m_lanes->invalidate(); m_names->update(); });
    // Set before setInputs, so that call sees no new keys and the load below is the only one
    // started.
    m_lastKeys = joinedKeys();
    setInputs();
    fireAndForget(loadShapes());
}

TrackTimeline::~TrackTimeline()
{
    if (m_followHold)
        m_state.clock().cancelTimer(m_followHold);
}

QString TrackTimeline::joinedKeys() const
{
    QStringList keys;
    for (const auto& t : m_state.project()->tracks)
        keys << shapeKey(*t);
    return keys.join(QLatin1Char('|'));
}

void TrackTimeline::setInputs()
{
    const QString keys = joinedKeys();
    // The keys also change when layers swap places; the extra pass then skips the shapes it
    // already has.
    if (keys != m_lastKeys) {
        m_lastKeys = keys;
        fireAndForget(loadShapes());
    }
    relayout();
    refreshControls();
    m_overlay->refresh();
}

void TrackTimeline::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
    m_overlay->refresh();
}

void TrackTimeline::relayout()
{
    const int lanes = int(m_state.project()->tracks.size());
    const TimelineGeometry next = TimelineGeometry::of(width(), m_state.songTotal(), textScaleFactor());
    // Three lanes give 18 + 4 + 3 * 25 = 97 pixels.
    const int height = TimelineLanes::heightFor(lanes);
    const QSize laneSize(int(std::ceil(next.content)), height);
    const QString signature = laneSignature(m_state.project()->tracks);
    // Only a real change redraws the picture. The comparison needs the old m_geometry, so the new
    // one is stored after it.
    if (next.pixelsPerSecond != m_geometry.pixelsPerSecond || next.content != m_geometry.content
        || laneSize != m_lanes->size() || signature != property("laneSignature").toString()) {
        setProperty("laneSignature", signature);
        m_lanes->invalidate();
        m_names->update();
    }
    m_geometry = next;
    m_names->setFixedSize(int(std::lround(m_geometry.gutter)), height);
    m_lanes->resize(laneSize);
    m_overlay->setGeometry(0, 0, laneSize.width(), laneSize.height());
    const int bar = m_geometry.scrolls() ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0;
    m_scroll->setFixedHeight(height + bar);
    m_scroll->setHorizontalScrollBarPolicy(m_geometry.scrolls() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVisible(m_state.songTotal() >= 1 || lanes > 0);
}

qint64 TrackTimeline::positionMs() const
{
    const DemoMixer* mixer = m_state.m_mixer;
    if (mixer && mixer->isTransportActive())
        return toMs(mixer->playhead());
    return m_state.m_playheadMs;
}

int TrackTimeline::laneRepaints() const
{
    return m_lanes->repaints();
}

void TrackTimeline::onMixerChanged()
{
    refreshControls();
    m_overlay->refresh();
    followPlayhead();
}

void TrackTimeline::refreshControls()
{
    const DemoMixer* mixer = m_state.m_mixer;
    const bool hasLoop = mixer && mixer->loopStart() && mixer->loopEnd();
    m_time->setText(timelineTime(positionMs()) + QStringLiteral(" / ") + timelineTime(m_state.songTotal()));
    m_loop->setColourRole(hasLoop || m_loopArming ? &ColorScheme::primary : &ColorScheme::onSurfaceVariant);
    const QString tip = hasLoop ? QStringLiteral("Loop is set — ✕ clears it")
        : m_loopArming          ? QStringLiteral("Cancel loop markers")
                                : QStringLiteral("Set loop markers (snap to bars)");
    m_loop->setToolTip(tip);
    m_loop->setAccessibleName(tip);
    m_loop->setEnabled(!m_state.locked());
    m_reset->setVisible(hasLoop || m_loopFirstMs.has_value());
    m_hint->setText(!m_loopArming ? QStringLiteral("Tap to set the start point · drag sideways to scroll · ⟳ sets loop markers")
            : m_loopFirstMs       ? QStringLiteral("Loop: now tap the LAST bar — markers snap to bars")
                                  : QStringLiteral("Loop: tap the FIRST bar of the section"));
    const qint64 at = positionMs();
    // Building the event is skipped when accessibility is not in use, since this runs on each
    // mixer tick.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent moved(m_lanes, at);
        QAccessible::updateAccessibility(&moved);
    }
}

void TrackTimeline::tapAt(double x)
{
    if (m_state.locked())
        return;
    const qint64 ms = m_geometry.msAt(x);
    if (!m_loopArming) {
        if (m_onSeek)
            m_onSeek(ms);
        return;
    }
    // While arming, two taps that snap to 4000 and 8000 set the loop and end arming. A second tap
    // that snaps to 4000 again changes nothing and arming goes on. The mixer gets the two ends in
    // the order they were tapped.
    const qint64 s = snapToBar(ms, m_state.tempo(), m_geometry.totalMs);
    if (!m_loopFirstMs) {
        m_loopFirstMs = s;
    } else if (*m_loopFirstMs != s) {
        if (m_state.m_mixer)
            m_state.m_mixer->setLoop(std::chrono::milliseconds(*m_loopFirstMs), std::chrono::milliseconds(s));
        m_loopArming = false;
        m_loopFirstMs.reset();
    }
    refreshControls();
    m_overlay->refresh();
}

void TrackTimeline::toggleArming()
{
    if (m_state.locked())
        return;
    m_loopArming = !m_loopArming;
    // Both directions forget the first tap, so arming again starts from the first bar; a loop
    // already in the mixer stays.
    m_loopFirstMs.reset();
    refreshControls();
    m_overlay->refresh();
}

void TrackTimeline::resetLoop()
{
    if (m_state.m_mixer)
        m_state.m_mixer->clearLoop();
    m_loopArming = false;
    m_loopFirstMs.reset();
    refreshControls();
    m_overlay->refresh();
}

void TrackTimeline::dragMarker(bool isA, double dx)
{
    DemoMixer* mixer = m_state.m_mixer;
    // A lone first tap shows marker A without a loop in the mixer, so it cannot be dragged.
    if (!mixer || !mixer->loopStart() || !mixer->loopEnd())
        return;
    const qint64 a = toMs(*mixer->loopStart());
    const qint64 b = toMs(*mixer->loopEnd());
    // The offset is added in pixels and turned back into time: a line at x 200 with dx 12 looks up
    // x 212 and snaps. If that gives the same bar the marker stays, and dx grows until the pointer
    // is near enough to the next one.
    const qint64 moved = snapToBar(m_geometry.msAt(m_geometry.xOf(isA ? a : b) + dx), m_state.tempo(), m_geometry.totalMs);
    if (isA)
        mixer->setLoop(std::chrono::milliseconds(moved), std::chrono::milliseconds(b));
    else
        mixer->setLoop(std::chrono::milliseconds(a), std::chrono::milliseconds(moved));
    refreshControls();
    m_overlay->refresh();
}

void TrackTimeline::stepPlayhead(int direction)
{
    seekTo(positionMs() + direction * 1000);
}

void TrackTimeline::seekTo(qint64 ms)
{
    if (locked() || !m_onSeek)
        return;
    m_onSeek(ms);
}

bool TrackTimeline::locked() const
{
    return m_state.locked();
}

void TrackTimeline::followPlayhead()
{
    const DemoMixer* mixer = m_state.m_mixer;
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    if (!mixer || !mixer->playing() || userScrolling() || bar->maximum() <= 0 || m_followQueued)
        return;
    // Aims to keep the playhead two fifths across the view: at x 1000 in a view of 600 the target
    // is 1000 - 240 = 760, held within the bar's range.
    const double target = std::clamp(m_geometry.xOf(positionMs()) - 0.4 * m_geometry.viewport, 0.0, double(bar->maximum()));
    if (std::abs(target - bar->value()) < 1.5)
        return;
    m_followQueued = true;
    // The jump waits for the event loop, and m_followQueued lets the ticks in between share one
    // jump. Playback may have stopped or the user may have scrolled by then, so the state is
    // checked and the target worked out again.
    QTimer::singleShot(0, this, [this] {
        m_followQueued = false;
        const DemoMixer* m = m_state.m_mixer;
        QScrollBar* b = m_scroll->horizontalScrollBar();
        if (!m || !m->playing() || userScrolling() || !m_state.stillShown())
            return;
        const double to = std::clamp(m_geometry.xOf(positionMs()) - 0.4 * m_geometry.viewport, 0.0, double(b->maximum()));
        // setValue emits valueChanged before it returns; the flag keeps that signal from being
        // taken for the user's scroll. The hold is then started here, even if rounding left the
        // value as it was.
        m_autoScrolling = true;
        b->setValue(int(std::lround(to)));
        m_autoScrolling = false;
        holdFollow();
    });
}

void TrackTimeline::holdFollow()
{
    Clock& clock = m_state.clock();
    // Each scroll restarts the wait: scrolls at 0 and 1500 ms let following resume at 3500 ms.
    if (m_followHold)
        clock.cancelTimer(m_followHold);
    QPointer<TrackTimeline> self(this);
    m_followHold = clock.startTimer(kFollowHoldMs, [self] {
        if (!self)
            return;
        // Cleared first, because followPlayhead returns at once while userScrolling is true.
        self->m_followHold = 0;
        self->followPlayhead();
    });
}

QCoro::Task<> TrackTimeline::loadShapes()
{
    // One load runs at a time; a call during it only asks for another pass, which picks up layers
    // the running pass did not see.
    if (m_loading) {
        m_reloadPending = true;
        co_return;
    }
    // The widget can be deleted while the coroutine waits, so self is checked after a wait before
    // any member is used.
    QPointer<TrackTimeline> self(this);
    m_loading = true;
    for (;;) {
        // Cleared before the pass, so a request that arrives during it is kept.
        m_reloadPending = false;
        bool shown = false;
        try {
            QCoro::Task<bool> pass = loadShapesPass();
            shown = co_await std::move(pass);
        } catch (const std::exception&) {
            // A failed pass still counts as shown while the widget lives, so a waiting request
            // gets its pass.
            shown = bool(self);
        }
        if (!self)
            co_return;
        if (!m_reloadPending || !shown)
            break;
    }
    m_loading = false;
}

// Answers whether the timeline is still shown.
QCoro::Task<bool> TrackTimeline::loadShapesPass()
{
    QPointer<TrackTimeline> self(this);
    const StudioLayers layers = m_state.layers();
    AudioStorage& storage = m_state.storage();
    Clock& clock = m_state.clock();
    for (const auto& t : layers) {
        const QString key = shapeKey(*t);
        // Missing files are remembered and not tried again until the layer's id or file name
        // changes.
        if (t->fileName.isEmpty() || m_shapes.contains(key) || m_missingKeys.contains(key))
            continue;
        QString path;
        try {
            QCoro::Task<QString> resolving = storage.resolve(t->fileName);
            path = co_await std::move(resolving);
        } catch (const std::exception&) {
            if (!self)
                co_return false;
            m_missingKeys.insert(key);
            continue;
        }
        if (!self)
            co_return false;
        if (!QFileInfo::exists(path)) {
            m_missingKeys.insert(key);
            continue;
        }
        // A shape without peaks is tried up to eight times with growing waits, 200, 400 and on to
        // 1600, 7200 in all, and the later layers wait meanwhile. The key is not marked missing
        // after that, so a later pass tries again.
        for (int attempt = 1; attempt <= 8; ++attempt) {
            if (!self || !m_state.stillShown())
                co_return false;
            QCoro::Task<TrackShape> loading = loadTrackShape(path);
            TrackShape shape = co_await std::move(loading);
            if (!self || !m_state.stillShown())
                co_return false;
            if (!shape.peaks.empty()) {
                m_shapes.insert(key, std::move(shape));
                m_lanes->invalidate();
                break;
            }
            QCoro::Task<> waiting = studioPause(clock, 200 * attempt);
            co_await std::move(waiting);
        }
    }
    co_return bool(self);
}
