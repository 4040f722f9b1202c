/*
 * Finds a recording's length by loading it into a temporary player and polling until a positive
 * duration appears. Failures while resolving, loading or polling end as 0.
 */
#include "features/notes/screens/probe_duration.h"

#include "core/clock_wait.h"
#include "data/audio_storage.h"
#include "platform/playback/media_player.h"

#include <memory>

namespace {
constexpr int kAsks = 10;
constexpr qint64 kPauseMs = 120;
} // namespace

QCoro::Task<qint64> probeDurationMs(AudioStorage& storage, QString fileName)
{
    auto player = std::make_unique<MediaPlayer>();
    qint64 answer = 0;
    try {
        const QString path = co_await storage.resolve(fileName);
        co_await player->setSource(path);
        for (int ask = 0; ask < kAsks; ++ask) {
            if (const auto duration = player->duration(); duration && *duration > 0) {
                answer = *duration;
                break;
            }
            // No wait follows the last ask: ten asks mean nine waits, 1080 ms at most.
            if (ask + 1 < kAsks)
                co_await ClockWait(kPauseMs);
        }
    } catch (...) {
        // An unreadable file is still worth keeping; its length is just unknown.
        answer = 0;
    }
    // Placed after the catch so that both outcomes reach it.
    player->dispose();
    co_return answer;
}
