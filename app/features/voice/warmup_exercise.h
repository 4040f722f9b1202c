#pragma once
// The fixed data of the vocal warm-ups and the routine builder. Plain C++; texts are UTF-8.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One exercise: a phrase sung on every root of a range, over its major or minor triad.
struct WarmupExercise
{
    enum Id { arpeggio, fiveTone, threeTone, minorArpeggio, octave, siren, majorScale, fifths, descending };

    Id id;
    std::string_view label;
    std::vector<int> intervals; // semitones above the root, in the order sung
    bool minor;

    // Every exercise, in the order the screen offers them.
    static const std::array<WarmupExercise, 9>& all();
    static const WarmupExercise& of(Id id);

    // Root, minor or major third, fifth.
    std::array<int, 3> triad(int root) const;
    // The highest offset of the phrase; a sung range less this gives the highest root.
    int largestOffset() const;
};

// A preset of roots (not sung notes) for the routine.
struct VoiceRange
{
    enum Id { low, mid, high };

    Id id;
    std::string_view label;
    std::string_view voices;
    int lowRoot;
    int highRoot;

    static const std::array<VoiceRange, 3>& all();
    static const VoiceRange& of(Id id);
};

enum class StepKind { sing, rest };

// One beat of a routine.
class WarmupStep
{
public:
    static WarmupStep sing(int root, int note, int index, std::optional<int> chordRoot);
    static WarmupStep rest(int root, int countdown, std::optional<int> chordRoot, std::optional<std::string> nextKey);

    StepKind kind() const { return m_kind; }
    int root() const { return m_root; }
    std::optional<int> note() const { return m_note; }
    std::optional<int> index() const { return m_index; }
    std::optional<int> countdown() const { return m_countdown; }
    // When set, this beat plays the exercise's triad on it.
    std::optional<int> chordRoot() const { return m_chordRoot; }
    // On rests: the name of the next phrase's root; none after the last phrase.
    const std::optional<std::string>& nextKey() const { return m_nextKey; }
    std::string rootName() const;
    std::optional<std::string> noteName() const;

private:
    WarmupStep() = default;

    StepKind m_kind = StepKind::sing;
    int m_root = 0;
    std::optional<int> m_note;
    std::optional<int> m_index;
    std::optional<int> m_countdown;
    std::optional<int> m_chordRoot;
    std::optional<std::string> m_nextKey;
};

// The phrase on every root from low up to high and back down to low (low twice, high once), each
// followed by three breathing beats that cue the next root's chord on the middle one. Empty when
// low is above high.
std::vector<WarmupStep> buildRoutine(const WarmupExercise& exercise, int low, int high);
