/*
 * Picks the next beat's target and delay: after 1000 with 500 ms beats, now 1600 gives 2100, not
 * 1500.
 */
#include "features/voice/warmup_beat_clock.h"

#include <cmath>

NextBeat nextBeat(double previousAt, double beatMs, double nowMs)
{
    double at = previousAt + beatMs;
    double delay = at - nowMs;
    if (delay < 0) {
        at = nowMs + beatMs;
        delay = beatMs;
    }
    return {at, std::llround(delay * 1000.0)};
}
