#pragma once

// What follows the mixer over the lanes: the loop region, the A and B markers and the playhead.

#include <QColor>
#include <QPointer>
#include <QWidget>

class TrackTimeline;

class LoopMarker final : public QWidget
{
    Q_OBJECT
public:
    LoopMarker(const QString& label, QWidget* parent = nullptr);
    void setColour(const QColor& colour);

signals:
    // The pointer's x inside the marker minus its half width.
    void dragged(double dx);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QString m_label;
    QColor m_colour;
};

class TimelineOverlay final : public QWidget
{
    Q_OBJECT
public:
    explicit TimelineOverlay(TrackTimeline& timeline, QWidget* parent = nullptr);
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TrackTimeline& m_timeline;
    LoopMarker* m_a;
    LoopMarker* m_b;
};
