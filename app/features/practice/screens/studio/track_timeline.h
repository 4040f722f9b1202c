#pragma once

// The studio's overview of the demo: a ruler, one lane per layer with its block and waveform, the
// playhead and the bar-snapped A/B loop of the studio's mixer. A tap moves the studio's cursor (or
// sets a loop end while arming); while the mix plays the lanes follow the playhead. The studio
// keeps one timeline for as long as it lives and hands it new inputs on every rebuild; only the
// playhead, time text, loop controls and loop overlay follow the mixer's ticks.
// Parts "timeline.<part>": time, loop, reset, hint, scroll, lanes, names, markerA, markerB.

#include "features/practice/jobs/wave_thumb.h"
#include "features/practice/screens/studio/timeline_geometry.h"
#include "models/demo_track.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class DemoStudioState;
class IconButton;
class QScrollArea;
class TextLabel;
class TimelineLanes;
class TimelineNames;
class TimelineOverlay;

class TrackTimeline final : public QWidget
{
    Q_OBJECT
public:
    TrackTimeline(DemoStudioState& state, std::function<void(qint64)> onSeek, QWidget* parent = nullptr);
    ~TrackTimeline() override;

    // The studio rebuilt: layers, length, cursor, tempo or lock may have changed.
    void setInputs();

    const TimelineGeometry& geometry() const { return m_geometry; }
    bool loopArming() const { return m_loopArming; }
    std::optional<qint64> loopFirstMs() const { return m_loopFirstMs; }
    bool userScrolling() const { return m_followHold != 0; }
    // What the playhead and time text show: the mixer's position while its transport runs, else the cursor.
    qint64 positionMs() const;
    const QHash<QString, TrackShape>& shapes() const { return m_shapes; }
    // How often the lanes' picture was redrawn (the mixer's ticks must not).
    int laneRepaints() const;

    // A tap on the lanes at content x.
    void tapAt(double x);
    void toggleArming();
    void resetLoop();
    void dragMarker(bool isA, double dx);
    // Accessibility's increase and decrease, and its set value (none while locked).
    void stepPlayhead(int direction);
    void seekTo(qint64 ms);
    bool locked() const;

    static QString shapeKey(const DemoTrack& track);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TimelineLanes;
    friend class TimelineOverlay;
    friend class TimelineNames;

    void relayout();
    void onMixerChanged();
    void refreshControls();
    void followPlayhead();
    void holdFollow();
    QCoro::Task<> loadShapes();
    QCoro::Task<bool> loadShapesPass();
    QString joinedKeys() const;

    DemoStudioState& m_state;
    std::function<void(qint64)> m_onSeek;
    TimelineGeometry m_geometry;
    TextLabel* m_time;
    IconButton* m_loop;
    IconButton* m_reset;
    TextLabel* m_hint;
    QScrollArea* m_scroll;
    TimelineNames* m_names;
    TimelineLanes* m_lanes;
    TimelineOverlay* m_overlay;

    QHash<QString, TrackShape> m_shapes;
    QSet<QString> m_missingKeys;
    QString m_lastKeys;
    bool m_loading = false;
    bool m_reloadPending = false;
    bool m_loopArming = false;
    std::optional<qint64> m_loopFirstMs;
    quint64 m_followHold = 0;
    bool m_followQueued = false;
    bool m_autoScrolling = false;
};
