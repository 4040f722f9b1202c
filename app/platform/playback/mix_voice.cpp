/*
 * Adds the next frames of one voice to an interleaved stereo mix. renderVoice cuts the block into
 * runs that end at a scheduled stop or before a fade's last frame, and hands each run to
 * renderSource, which reads samples in memory, or to renderStream, which pulls from the feed. Both
 * take the volume as a start value and a slope, move the voice on even when it is not heard, and
 * answer how far they came, which drives the stop and fade counters. All state between blocks
 * lives in the MixVoice.
 */
#include "platform/playback/mix_voice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Renders up to n frames of a sound voice, stopping early at the end of its source; answers
// the frames rendered. `vol0` is the volume of the first frame, `dv` its change per frame.
std::size_t renderSource(MixVoice& v, float* out, std::size_t n, bool hear, float vol0, float dv)
{
    const std::uint64_t endFx = v.frames << 32;
    // Also catches an empty source, for which `frames - 1` below would wrap around.
    if (v.pos >= endFx)
        return 0;
    // Rounds up, since a position just before the end still gives a frame. With 4 source frames
    // and a step of 1.5, positions 0, 1.5 and 3 are rendered. `step` is a divisor here and must
    // not be 0.
    const std::uint64_t toEnd = (endFx - v.pos + v.step - 1) / v.step;
    const std::size_t r = static_cast<std::size_t>(std::min<std::uint64_t>(n, toEnd));
    if (hear) {
        const float gl = v.gains.left;
        const float gr = v.gains.right;
        constexpr float kScale = 1.0f / 32768.0f;
        const std::int16_t* pcm = v.pcm;
        std::uint64_t pos = v.pos;
        const std::uint64_t step = v.step;
        // Frames whose right-hand neighbour lies inside the source: no boundary checks.
        const std::uint64_t lastFx = (v.frames - 1) << 32;
        // In the same example the last source frame is 3, so 0 and 1.5 are counted here and
        // position 3 is left to the tail loop.
        const std::size_t safe = pos < lastFx ? static_cast<std::size_t>(std::min<std::uint64_t>(r, (lastFx - pos + step - 1) / step)) : 0;
        std::size_t k = 0;
        // Whole steps from a whole position need no neighbour, so this path can run through all r
        // frames, the last one included.
        if (step == kFrameOne && (pos & (kFrameOne - 1)) == 0) {
            std::size_t idx = static_cast<std::size_t>(pos >> 32);
            if (v.channels == 1) {
                for (; k < r; ++k, ++idx) {
                    const float s = pcm[idx] * kScale * (vol0 + dv * static_cast<float>(k));
                    out[2 * k] += s * gl;
                    out[2 * k + 1] += s * gr;
                }
            } else {
                for (; k < r; ++k, ++idx) {
                    const float vol = (vol0 + dv * static_cast<float>(k)) * kScale;
                    out[2 * k] += pcm[2 * idx] * vol * gl;
                    out[2 * k + 1] += pcm[2 * idx + 1] * vol * gr;
                }
            }
        } else {
            constexpr float kFrac = 1.0f / 4294967296.0f;
            for (; k < safe; ++k, pos += step) {
                const std::size_t idx = static_cast<std::size_t>(pos >> 32);
                const float f = static_cast<float>(pos & (kFrameOne - 1)) * kFrac;
                const float vol = (vol0 + dv * static_cast<float>(k)) * kScale;
                if (v.channels == 1) {
                    const float a = pcm[idx];
                    const float s = (a + (pcm[idx + 1] - a) * f) * vol;
                    out[2 * k] += s * gl;
                    out[2 * k + 1] += s * gr;
                } else {
                    const float al = pcm[2 * idx];
                    const float ar = pcm[2 * idx + 1];
                    out[2 * k] += (al + (pcm[2 * idx + 2] - al) * f) * vol * gl;
                    out[2 * k + 1] += (ar + (pcm[2 * idx + 3] - ar) * f) * vol * gr;
                }
            }
            // The last frame: its neighbour is the loop's first frame, or silence.
            for (; k < r; ++k, pos += step) {
                const std::size_t idx = static_cast<std::size_t>(pos >> 32);
                const float f = static_cast<float>(pos & (kFrameOne - 1)) * kFrac;
                const float vol = (vol0 + dv * static_cast<float>(k)) * kScale;
                const std::size_t next = idx + 1 < v.frames ? idx + 1 : 0;
                // False only on the last frame of a sound that does not loop, which then slides
                // towards 0.
                const bool wraps = idx + 1 < v.frames || v.looping;
                for (int c = 0; c < v.channels; ++c) {
                    const float a = pcm[v.channels * idx + c];
                    const float b = wraps ? static_cast<float>(pcm[v.channels * next + c]) : 0.0f;
                    const float s = (a + (b - a) * f) * vol;
                    if (v.channels == 1) {
                        out[2 * k] += s * gl;
                        out[2 * k + 1] += s * gr;
                    } else {
                        out[2 * k + c] += s * (c == 0 ? gl : gr);
                    }
                }
            }
        }
    }
    // Done outside the `hear` branch, so a voice that was silenced for a while comes back at the
    // place it would have reached.
    v.pos += v.step * r;
    if (v.pos >= endFx) {
        // The remainder keeps the fraction past the end: position 4.5 in a loop of 4 frames
        // becomes 0.5. This call still stops at the wrap, and renderVoice calls again for the rest
        // of the block.
        if (v.looping && v.frames > 0)
            v.pos %= endFx;
        else
            v.active = false;
    }
    return r;
}

std::size_t renderStream(MixVoice& v, float* out, std::size_t n, bool hear, float vol0, float dv, float* scratch)
{
    // Pulls even when the voice is not heard, so the feed moves on with the mix. The min keeps the
    // loop below within the n frames asked for.
    const std::size_t got = std::min(n, v.feed->pull(scratch, n));
    v.delivered += static_cast<std::int64_t>(got);
    if (hear) {
        const float gl = v.gains.left;
        const float gr = v.gains.right;
        for (std::size_t k = 0; k < got; ++k) {
            const float vol = vol0 + dv * static_cast<float>(k);
            if (v.channels == 1) {
                out[2 * k] += scratch[k] * vol * gl;
                out[2 * k + 1] += scratch[k] * vol * gr;
            } else {
                out[2 * k] += scratch[2 * k] * vol * gl;
                out[2 * k + 1] += scratch[2 * k + 1] * vol * gr;
            }
        }
    }
    // Answers n even when the feed gave less: the missing frames stay silent, yet fades and
    // scheduled stops count them, and a starved feed does not end the voice.
    return n;
}

} // namespace

PanGains panGains(float pan, int channels)
{
    const double p = std::clamp(static_cast<double>(pan), -1.0, 1.0);
    if (channels == 1) {
        // Pan -1 gives angle 0 and gains 1 and 0; the centre gives π/4 and about 0.707 on both
        // sides.
        const double theta = (p + 1.0) * std::numbers::pi / 4.0;
        return {static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta))};
    }
    // Lowers only the side turned away from: pan 0.5 gives 0.5 left and 1 right.
    return {static_cast<float>(std::min(1.0, 1.0 - p)), static_cast<float>(std::min(1.0, 1.0 + p))};
}

void renderVoice(MixVoice& v, float* out, std::size_t n, bool hear, float* scratch)
{
    std::size_t done = 0;
    while (done < n && v.active) {
        std::size_t run = n - done;
        // Tested before rendering, so a stop that is due lets no further frame through. A negative
        // value passes both tests and never cuts a run.
        if (v.stopIn == 0) {
            v.active = false;
            break;
        }
        if (v.stopIn > 0)
            run = std::min<std::size_t>(run, static_cast<std::size_t>(v.stopIn));
        float vol0 = v.volume;
        float dv = 0.0f;
        if (v.fading) {
            // Frame k of the fade has from + (to − from)(k + 1)/total; the last one is set to
            // the target itself, so no rounding leaves it a hair off.
            const std::int64_t left = v.fadeTotal - v.fadeDone;
            if (left == 1) {
                run = 1;
                vol0 = v.fadeTo;
            } else {
                // Holds the last frame back for the branch above. A fade from 0 to 1 over 4 frames
                // renders 0.25, 0.5 and 0.75 in one run, then 1 in a run of its own. `fadeDone`
                // must be below `fadeTotal` while `fading` is set.
                run = std::min<std::size_t>(run, static_cast<std::size_t>(left - 1));
                dv = (v.fadeTo - v.fadeFrom) / static_cast<float>(v.fadeTotal);
                vol0 = v.fadeFrom + dv * static_cast<float>(v.fadeDone + 1);
            }
        }
        const std::size_t r = v.feed ? renderStream(v, out + 2 * done, run, hear, vol0, dv, scratch)
                                     : renderSource(v, out + 2 * done, run, hear, vol0, dv);
        // Only a sound already at its end answers 0; without this exit the loop would go round
        // forever.
        if (r == 0) {
            v.active = false;
            break;
        }
        if (v.stopIn > 0)
            v.stopIn -= static_cast<std::int64_t>(r);
        if (v.fading) {
            v.fadeDone += static_cast<std::int64_t>(r);
            // Keeps `volume` at the level of the last frame rendered. In the one-frame run `dv` is
            // 0, so this gives `fadeFrom`, which the branch below replaces at once.
            v.volume = v.fadeFrom + dv * static_cast<float>(v.fadeDone);
            if (v.fadeDone >= v.fadeTotal) {
                v.volume = v.fadeTo;
                v.fading = false;
            }
        }
        done += r;
    }
    // A voice whose scheduled stop falls on the block's end stops there, not a block later.
    if (v.active && v.stopIn == 0)
        v.active = false;
}
