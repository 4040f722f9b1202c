#pragma once
// Which roots a warm-up runs over, and the custom range picker's rule that keeps its low note
// below its high note.

#include "features/voice/warmup_exercise.h"

struct RootSpan
{
    int low = 0;
    int high = 0;
    bool operator==(const RootSpan&) const = default;
};

// A sung range (a tested or custom one) as roots: the top root leaves room for the phrase's
// largest leap, and a range narrower than the phrase gives the low note alone.
RootSpan rootsForSungRange(const WarmupExercise& exercise, int lowNote, int highNote);

inline constexpr int kCustomLowestNote = 36;
inline constexpr int kCustomHighestNote = 84;

// The picker's pair after the lowest note became `lowest` / the highest became `highest`. The
// lowest list ends at 83 and the highest starts at 37, so every choice keeps a partner.
RootSpan customLowestChanged(int lowest, int highest);
RootSpan customHighestChanged(int lowest, int highest);
