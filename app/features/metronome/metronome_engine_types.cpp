/*
 * Turns a numeric state code into a signal; 0 and unknown codes become stopped, so they never pass
 * for running.
 */
#include "features/metronome/metronome_engine_types.h"

MetronomeSignal metronomeSignalFromCode(int code)
{
    switch (code) {
    case 1:
        return MetronomeSignal::countIn;
    case 2:
        return MetronomeSignal::running;
    case 3:
        return MetronomeSignal::paused;
    case 4:
        return MetronomeSignal::error;
    default:
        return MetronomeSignal::stopped;
    }
}
