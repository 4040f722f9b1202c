/*
 * Turns times into pixels and back for the timeline, and a layer's peaks into the outline painted
 * on its lane. One TimelineGeometry fixes the scale for a given width and length; the free
 * functions work on plain numbers and keep no state.
 */
#include "features/practice/screens/studio/timeline_geometry.h"

#include <algorithm>
#include <cmath>

TimelineGeometry TimelineGeometry::of(double maxWidth, qint64 totalMs, double textScale)
{
    TimelineGeometry g;
    g.gutterScale = std::clamp(textScale, 1.0, 1.3);
    g.gutter = 96 * g.gutterScale;
    g.viewport = std::max(80.0, maxWidth - g.gutter - 6);
    g.totalMs = totalMs;
    const double seconds = double(totalMs) / 1000.0;
    // Up to 75 s fit the viewport; longer songs keep the scale of 75 s and scroll. With 750 px, 30
    // s gets 25 px/s and 750 px of content, 150 s gets 10 px/s and 1500 px.
    g.pixelsPerSecond = totalMs > 0 ? g.viewport / std::min(seconds, 75.0) : g.viewport;
    g.content = std::max(seconds * g.pixelsPerSecond, g.viewport);
    return g;
}

qint64 TimelineGeometry::msAt(double x) const
{
    if (content <= 0)
        return 0;
    return std::clamp<qint64>(std::llround(x / content * double(totalMs)), 0, totalMs);
}

int timelineTickInterval(double pixelsPerSecond)
{
    // 10 px/s needs 6.4 s between ticks, so the answer is 10.
    const double least = 64.0 / pixelsPerSecond;
    for (int s : {1, 2, 5, 10, 15, 30, 60, 120, 300})
        if (s >= least)
            return s;
    return 600;
}

QString timelineTime(qint64 ms)
{
    return QStringLiteral("%1:%2").arg(ms / 60000).arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'));
}

double timelineBarMs(int bpm)
{
    return 60000.0 / bpm * 4;
}

qint64 snapToBar(qint64 ms, int bpm, qint64 totalMs)
{
    // At 120 bpm a bar lasts 2000 ms: 3100 is 1.55 bars, rounds to 2 and gives 4000. Clamping to
    // totalMs can end between bar lines.
    const double bar = timelineBarMs(bpm);
    const double bars = std::round(double(ms) / bar);
    return std::clamp<qint64>(std::llround(bar * bars), 0, totalMs);
}

QPainterPath laneWavePath(const std::vector<double>& peaks, double width, double height)
{
    QPainterPath path;
    if (peaks.empty() || width <= 1)
        return path;
    const long long n = (long long)peaks.size();
    const long long columns = std::clamp<long long>((long long)std::ceil(width), 1, 6000);
    const double mid = height / 2;
    const double a = mid - 1;
    std::vector<double> xs(static_cast<std::size_t>(columns));
    std::vector<double> hs(static_cast<std::size_t>(columns));
    for (long long i = 0; i < columns; ++i) {
        const long long j = std::clamp<long long>(i * n / columns, 0, n - 1);
        // The range holds at least one peak, and neighbours may overlap: 3 peaks on 2 columns give
        // indices 0–1 and 1–2, so a loud peak on the border shows in both.
        const long long k = std::clamp<long long>((long long)std::ceil(double(i + 1) * double(n) / double(columns)), j + 1, n);
        double v = 0;
        for (long long q = j; q < k; ++q)
            v = std::max(v, peaks[std::size_t(q)]);
        // The min and max keep the lower bound from passing the upper in very low lanes.
        hs[std::size_t(i)] = std::clamp(v * a, std::min(0.35, a), std::max(a, 0.35));
        xs[std::size_t(i)] = (double(i) + 0.5) * width / double(columns);
    }
    path.moveTo(0, mid);
    for (std::size_t i = 0; i < xs.size(); ++i)
        path.lineTo(xs[i], mid - hs[i]);
    path.lineTo(width, mid);
    for (std::size_t i = xs.size(); i-- > 0;)
        path.lineTo(xs[i], mid + hs[i]);
    path.closeSubpath();
    return path;
}

std::vector<double> keptPeaks(const std::vector<double>& peaks, qint64 durationMs, qint64 trimStartMs, qint64 trimEndMs)
{
    const long long n = (long long)peaks.size();
    if ((trimStartMs <= 0 && trimEndMs <= 0) || durationMs < 1 || n == 0)
        return peaks;
    // Rounds outwards: 10 peaks over 1000 ms with 250 trimmed at both ends keep indices 2 to 7.
    const long long from = std::clamp<long long>((long long)std::floor(double(trimStartMs) / double(durationMs) * double(n)), 0, n);
    const long long to = std::clamp<long long>(
        (long long)std::ceil(double(durationMs - trimEndMs) / double(durationMs) * double(n)), from, n);
    if (from < to)
        return std::vector<double>(peaks.begin() + from, peaks.begin() + to);
    // Nothing is left after trimming, so the untrimmed peaks are returned rather than an empty
    // list.
    return peaks;
}
