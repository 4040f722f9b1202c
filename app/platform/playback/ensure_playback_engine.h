#pragma once

// The one start of the low-latency playback engine: the default output, 44,100 Hz, buffers of
// 1,024 frames, 2 channels, then at most 32 voices heard at once. Every user of the engine (tone
// player, metronome, demo mixer, warm-ups, loop lab, media player) awaits it before loading sounds.

#include <qcoro/qcorotask.h>

class PlaybackEngine;

inline constexpr int kPlaybackVoiceLimit = 32;

// Starts the engine when it does not run yet (on a worker, since opening a device may take a
// while) and sets its voice limit, ignoring a failure of that second step. A running engine is
// left alone. A failing start reaches the caller as PlaybackError; on a machine without any output
// the engine runs on the silent null device instead.
QCoro::Task<> ensurePlaybackEngine(PlaybackEngine& engine);
// The same for the process's shared engine (sharedAudioMixer()).
QCoro::Task<> ensurePlaybackEngine();
