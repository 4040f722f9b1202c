#pragma once

// The timeline's painted parts: the ruler and the lanes (drawn once into a picture and redrawn only
// when the layers, their shapes, the geometry or the look change) and the names beside them.

#include <QPixmap>
#include <QPoint>
#include <QWidget>

class TrackTimeline;

class TimelineLanes final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRuler = 18;
    static constexpr int kRulerGap = 4;
    static constexpr int kLane = 20;
    static constexpr int kLaneGap = 5;

    explicit TimelineLanes(TrackTimeline& timeline, QWidget* parent = nullptr);

    // The layers, shapes, geometry or look changed.
    void invalidate();
    int repaints() const { return m_repaints; }
    TrackTimeline& timeline() const { return m_timeline; }
    static int heightFor(int lanes) { return kRuler + kRulerGap + lanes * (kLane + kLaneGap); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void redraw();

    TrackTimeline& m_timeline;
    QPixmap m_picture;
    bool m_stale = true;
    int m_repaints = 0;
    QPoint m_pressAt;
    int m_scrollAtPress = 0;
    bool m_pressed = false;
    bool m_dragging = false;
};

class TimelineNames final : public QWidget
{
    Q_OBJECT
public:
    explicit TimelineNames(TrackTimeline& timeline, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TrackTimeline& m_timeline;
};
