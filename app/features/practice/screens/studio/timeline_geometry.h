#pragma once

// The timeline's measures: where a time lies on the lanes and back, ticks, bars and time text.

#include <QPainterPath>
#include <QString>

#include <vector>

struct TimelineGeometry {
    double gutterScale = 1.0;
    double gutter = 96; // the name column, before its 6-px gap
    double viewport = 80; // W
    double pixelsPerSecond = 80; // p
    double content = 80; // C
    qint64 totalMs = 0;

    // maxWidth: the width the whole timeline gets; textScale: the desktop's text scale.
    static TimelineGeometry of(double maxWidth, qint64 totalMs, double textScale = 1.0);
    double xOf(qint64 ms) const { return double(ms) / 1000.0 * pixelsPerSecond; }
    qint64 msAt(double x) const;
    bool scrolls() const { return content > viewport + 1; }
};

// The first of 1, 2, 5, 10, 15, 30, 60, 120, 300 s that keeps ticks 64 px apart; else 600.
int timelineTickInterval(double pixelsPerSecond);
// "m:ss".
QString timelineTime(qint64 ms);
// 60000 ÷ bpm × 4.
double timelineBarMs(int bpm);
// The nearest bar line, clamped to 0..totalMs.
qint64 snapToBar(qint64 ms, int bpm, qint64 totalMs);
// The filled mirror envelope of peaks in width × height: at most 6000 columns, every column at
// least 0.35 px from the middle.
QPainterPath laneWavePath(const std::vector<double>& peaks, double width, double height);
// The peaks of the kept part of a trimmed layer.
std::vector<double> keptPeaks(const std::vector<double>& peaks, qint64 durationMs, qint64 trimStartMs, qint64 trimEndMs);
