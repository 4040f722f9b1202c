/*
 * Builds the waveform peaks of a WAV file and caches them by path. loadTrackShape answers from the
 * cache or sends extractTrackShape to a worker, then stores the result after resuming. The cache
 * has no lock, so loading, invalidating and priming belong on the UI thread.
 */
#include "features/practice/jobs/wave_thumb.h"

#include "core/async.h"
#include "core/audio/wav_format.h"
#include "features/notes/trim/wav_trim.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// UI thread only.
QHash<QString, TrackShape>& shapeCache()
{
    static QHash<QString, TrackShape> cache;
    return cache;
}

} // namespace

void polishPeaksForDisplay(std::vector<double>& peaks)
{
    const double m = peaks.empty() ? 0.0 : *std::max_element(peaks.begin(), peaks.end());
    // Also returns for an empty vector, so the division below never meets a zero maximum.
    if (m <= 0.03)
        return;
    // A peak at a quarter of the maximum becomes about 0.41.
    for (double& v : peaks)
        v = std::pow(std::clamp(v / m, 0.0, 1.0), 0.65);
}

TrackShape extractTrackShape(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const auto wav = parseWav(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    if (!wav || wav->channels <= 0)
        return {};
    const double frames = double(wav->pcm.size() / std::size_t(wav->bytesPerFrame()));
    // 60 s gives 1200 peaks, 5 s is raised from 100 to 240, and 300 s is cut from 6000 to 4000.
    const int count = int(std::clamp<long long>(std::llround(frames / wav->sampleRate * 20), 240, 4000));
    TrackShape shape{wavPeaks(*wav, count)};
    if (shape.peaks.empty())
        return {};
    polishPeaksForDisplay(shape.peaks);
    return shape;
}

QCoro::Task<TrackShape> loadTrackShape(QString path)
{
    if (auto it = shapeCache().constFind(path); it != shapeCache().constEnd())
        co_return *it;
    QCoro::Task<TrackShape> extracting = runOnWorker([path] { return extractTrackShape(path); });
    TrackShape shape = co_await std::move(extracting);
    if (!shape.peaks.empty())
        shapeCache().insert(path, shape);
    co_return shape;
}

void invalidateTrackShape(const QString& path)
{
    shapeCache().remove(path);
}

void primeTrackShapeForBench(const QString& path, TrackShape shape)
{
    shapeCache().insert(path, std::move(shape));
}
