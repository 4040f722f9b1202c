#pragma once
// The warm-ups' beat grid: beats are targeted at absolute times on a stopwatch, so the lateness of
// one timer never adds up over a routine.

#include <cstdint>

struct NextBeat
{
    double at = 0; // the target of the next beat, ms on the stopwatch
    std::int64_t delayUs = 0; // from now until then
};

// The beat after the one targeted at previousAt. A clock that fell behind by more than that is
// re-anchored one beat from now: missed beats are dropped, never played in a burst.
NextBeat nextBeat(double previousAt, double beatMs, double nowMs);
