/*
 * Turns note limits into root spans; when a picked pair would meet or cross, the other end moves.
 */
#include "features/voice/warmup_range.h"

#include <algorithm>

RootSpan rootsForSungRange(const WarmupExercise& exercise, int lowNote, int highNote)
{
    return {lowNote, std::clamp(highNote - exercise.largestOffset(), lowNote, std::max(lowNote, 127))};
}

RootSpan customLowestChanged(int lowest, int highest)
{
    // With both ends at 80, the 87 aimed for is cut to 84.
    if (lowest >= highest)
        highest = std::clamp(lowest + 7, lowest + 1, kCustomHighestNote);
    return {lowest, highest};
}

RootSpan customHighestChanged(int lowest, int highest)
{
    if (lowest >= highest)
        lowest = std::clamp(highest - 7, kCustomLowestNote, highest - 1);
    return {lowest, highest};
}
