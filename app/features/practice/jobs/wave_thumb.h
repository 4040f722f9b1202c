#pragma once

// The peaks a timeline lane draws for one layer's file, extracted on a worker and kept for the
// whole process by file path (only usable shapes are kept, so an unreadable file is read again).

#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

struct TrackShape {
    // 0..1, 20 a second, 240..4000 of them; empty: no usable waveform.
    std::vector<double> peaks;
};

// Scales in place so the loudest value is 1.0 and quieter detail is lifted ((v ÷ max)^0.65),
// unless everything is at or below 0.03 (nearly silent stays so).
void polishPeaksForDisplay(std::vector<double>& peaks);
// The shape of a WAV file; never fails (empty on any problem). Blocking: for workers.
TrackShape extractTrackShape(const QString& path);
// The cached shape of path, or a freshly extracted one.
QCoro::Task<TrackShape> loadTrackShape(QString path);
// The next load of path reads the file again (it was rewritten in place).
void invalidateTrackShape(const QString& path);
// Benchmarks: a shape for path as though extracted.
void primeTrackShapeForBench(const QString& path, TrackShape shape);
