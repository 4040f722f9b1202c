/*
 * Holds the tables of exercises and voice ranges and expands one exercise into the flat list of
 * beats of a routine. buildRoutine() walks the roots up and back down, and for each root adds the
 * sung notes followed by three rests. sing() and rest() build those steps and set only the fields
 * that their kind uses.
 */
#include "features/voice/warmup_exercise.h"

#include "core/tone/tone_synthesis.h"

#include <algorithm>

const std::array<WarmupExercise, 9>& WarmupExercise::all()
{
    // of() indexes this list by the numeric value of the id, so each row must stand at the
    // position of its own id.
    static const std::array<WarmupExercise, 9> list{{
        {arpeggio, "Major arpeggio", {0, 4, 7, 4, 0}, false},
        {fiveTone, "5-tone scale", {0, 2, 4, 5, 7, 5, 4, 2, 0}, false},
        {threeTone, "1-2-3 hum", {0, 2, 4, 2, 0}, false},
        {minorArpeggio, "Minor arpeggio", {0, 3, 7, 3, 0}, true},
        {octave, "Octave leap", {0, 7, 12, 7, 0}, false},
        {siren, "Siren 1-3-5-8", {0, 4, 7, 12, 7, 4, 0}, false},
        {majorScale, "Major scale (octave)", {0, 2, 4, 5, 7, 9, 11, 12, 11, 9, 7, 5, 4, 2, 0}, false},
        {fifths, "1-5-1 fifths", {0, 7, 12, 7, 0}, false},
        {descending, "Descending 5-4-3-2-1", {7, 5, 4, 2, 0}, false},
    }};
    return list;
}

const WarmupExercise& WarmupExercise::of(Id id) { return all()[std::size_t(id)]; }

// Root 48 gives 48, 52, 55 in major and 48, 51, 55 in minor.
std::array<int, 3> WarmupExercise::triad(int root) const { return {root, root + (minor ? 3 : 4), root + 7}; }

int WarmupExercise::largestOffset() const { return *std::max_element(intervals.begin(), intervals.end()); }

const std::array<VoiceRange, 3>& VoiceRange::all()
{
    // The order matters here too, as VoiceRange::of() uses the id as the index.
    static const std::array<VoiceRange, 3> list{{
        {low, "Low", "bass / baritone", 43, 55},
        {mid, "Medium", "tenor / alto", 48, 60},
        {high, "High", "soprano", 55, 67},
    }};
    return list;
}

const VoiceRange& VoiceRange::of(Id id) { return all()[std::size_t(id)]; }

WarmupStep WarmupStep::sing(int root, int note, int index, std::optional<int> chordRoot)
{
    WarmupStep step;
    step.m_kind = StepKind::sing;
    step.m_root = root;
    step.m_note = note;
    step.m_index = index;
    step.m_chordRoot = chordRoot;
    return step;
}

WarmupStep WarmupStep::rest(int root, int countdown, std::optional<int> chordRoot, std::optional<std::string> nextKey)
{
    WarmupStep step;
    step.m_kind = StepKind::rest;
    step.m_root = root;
    step.m_countdown = countdown;
    step.m_chordRoot = chordRoot;
    step.m_nextKey = std::move(nextKey);
    return step;
}

std::string WarmupStep::rootName() const { return midiName(m_root); }

std::optional<std::string> WarmupStep::noteName() const
{
    if (!m_note)
        return std::nullopt;
    return midiName(*m_note);
}

std::vector<WarmupStep> buildRoutine(const WarmupExercise& exercise, int low, int high)
{
    std::vector<int> roots;
    for (int r = low; r <= high; ++r)
        roots.push_back(r);
    // Starts below high so that the top root is not repeated: 48 to 50 gives 48, 49, 50, 49, 48.
    // With low equal to high there is one root, and with low above high the routine is empty.
    for (int r = high - 1; r >= low; --r)
        roots.push_back(r);

    std::vector<WarmupStep> steps;
    steps.reserve(roots.size() * (exercise.intervals.size() + 3));
    for (std::size_t j = 0; j < roots.size(); ++j) {
        const int root = roots[j];
        const std::optional<int> next = j + 1 < roots.size() ? std::optional(roots[j + 1]) : std::nullopt;
        for (std::size_t k = 0; k < exercise.intervals.size(); ++k)
            steps.push_back(WarmupStep::sing(
                root, root + exercise.intervals[k], int(k), k == 0 ? std::optional(root) : std::nullopt));
        const std::optional<std::string> nextKey = next ? std::optional(midiName(*next)) : std::nullopt;
        // The countdown runs 3, 2, 1. Only the middle rest carries the next root as its chord,
        // while all three carry the next key's name; after the last root both stay empty.
        for (int k = 0; k < 3; ++k)
            steps.push_back(WarmupStep::rest(root, 3 - k, k == 1 ? next : std::nullopt, nextKey));
    }
    return steps;
}
