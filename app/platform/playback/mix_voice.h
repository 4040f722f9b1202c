#pragma once

// One voice as the mixer's thread holds it, and the rendering of a stretch of it. Sound voices step
// through 16-bit samples in 32.32 fixed point (a step of exactly one frame keeps every sample exact;
// other steps interpolate linearly); stream voices pull from their feed. Fade ramps, scheduled stops,
// loops and the end of a sound fall on exact frames. Nothing here locks, allocates or logs.

#include "platform/playback/playback_engine.h"

#include <cstddef>
#include <cstdint>

class SoundSource;

// One frame in 32.32 fixed point.
inline constexpr std::uint64_t kFrameOne = std::uint64_t{1} << 32;

struct PanGains {
    float left = 1.0f;
    float right = 1.0f;
};

// Mono: constant power, θ = (pan + 1)π/4. Stereo: balance, each side at most 1.
PanGains panGains(float pan, int channels);

// A voice of a sound (source, pcm, frames) or of a stream (feed).
struct MixVoice {
    bool active = false;
    std::uint32_t gen = 0;
    const SoundSource* source = nullptr;
    StreamFeed* feed = nullptr;
    const std::int16_t* pcm = nullptr;
    std::uint64_t frames = 0;
    int channels = 1;
    std::uint64_t pos = 0;
    std::uint64_t baseStep = kFrameOne;
    std::uint64_t step = kFrameOne;
    double speed = 1.0;
    bool paused = false;
    bool looping = false;
    float volume = 1.0f;
    float pan = 0.0f;
    PanGains gains;
    bool fading = false;
    float fadeFrom = 0.0f;
    float fadeTo = 0.0f;
    std::int64_t fadeTotal = 0;
    std::int64_t fadeDone = 0;
    std::int64_t stopIn = -1; // frames until a scheduled stop, -1 when none
    std::int64_t delivered = 0; // streaming voices: frames pulled
};

// Adds n frames of the voice to the stereo `out`, or only moves it on by as much when `hear` is
// false (over the voice limit). `scratch` holds 2 × n floats for a stream's pull. Clears `active`
// when the voice ends on the way: a sound that does not loop runs out, or its scheduled stop comes.
void renderVoice(MixVoice& v, float* out, std::size_t n, bool hear, float* scratch);
