/*
 * Derives scroll speeds from tempo or song length, holding them to one shared range, and words the
 * length chip.
 */
#include "features/setlist/stage/scroll_speed.h"

#include "features/setlist/song_length.h"

#include <algorithm>

double clampScrollSpeed(double speed)
{
    // std::clamp cannot order NaN, so callers must keep it out.
    return std::clamp(speed, kMinScrollSpeed, kMaxScrollSpeed);
}

double speedFromBpm(std::optional<qint64> bpm)
{
    if (!bpm || *bpm <= 0)
        return kDefaultScrollSpeed;
    // 96 BPM gives 19.2; 30 BPM gives 6, raised to 8.
    return clampScrollSpeed(double(*bpm) / 60.0 * 12.0);
}

std::optional<double> autoFitSpeed(std::optional<qint64> durationSec, double extent)
{
    if (!durationSec || *durationSec <= 0 || !(extent > 0))
        return std::nullopt;
    // 2400 pixels in 240 seconds gives 10. With 1200 pixels the result 5 is raised to 8, so the
    // sheet ends before the song does.
    return clampScrollSpeed(extent / double(*durationSec));
}

QString lengthChipLabel(std::optional<qint64> durationSec, bool pinned)
{
    const QString length = formatSongLength(durationSec);
    if (pinned)
        return length.isEmpty() ? QStringLiteral("Pinned") : length + QStringLiteral(" · pinned");
    return length.isEmpty() ? QStringLiteral("Set length…") : QStringLiteral("Auto · ") + length;
}
