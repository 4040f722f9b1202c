#include "platform/playback/ensure_playback_engine.h"

#include "core/async.h"
#include "platform/playback/audio_mixer.h"

QCoro::Task<> ensurePlaybackEngine(PlaybackEngine& engine)
{
    if (engine.isRunning())
        co_return;
    // start() is idempotent under the engine's own lock, so callers that overlap both get a
    // running engine from one device.
    auto start = [&engine] {
        engine.start(PlaybackConfig{});
        try {
            engine.setMaxActiveVoices(kPlaybackVoiceLimit);
        } catch (...) {
            // The limit is a refinement; the engine plays without it.
        }
    };
    co_await runOnWorker(std::move(start));
}

QCoro::Task<> ensurePlaybackEngine()
{
    // Held across the wait so that the engine outlives its start.
    const std::shared_ptr<AudioMixer> engine = sharedAudioMixer();
    co_await ensurePlaybackEngine(*engine);
}
