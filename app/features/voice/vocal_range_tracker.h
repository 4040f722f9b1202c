#pragma once

#include <optional>

// The measuring logic of the vocal range finder, driven by the page's 40 ms poll: a note locks
// once it has been heard on 28 consecutive polls that each brought a new frame; the lowest locks
// first, then a highest above it.
class VocalRangeTracker
{
public:
    enum class Phase { intro, low, high, done, denied };

    static constexpr int kLockPolls = 28;
    static constexpr int kLowestNote = 24;
    static constexpr int kHighestNote = 96;

    // One poll's newest frame; none when no frame arrived since the last poll.
    struct Reading
    {
        double frequency = 0;
        double clarity = 0;
        double peak = 0;
    };

    // Nearest MIDI note, halves away from zero.
    static int toMidi(double hz);

    // Whether the visible state changed.
    bool apply(const std::optional<Reading>& reading);
    // Starts (or starts again) the measurement from the lowest note.
    void restart();
    void setPhase(Phase phase) { m_phase = phase; }

    Phase phase() const { return m_phase; }
    std::optional<int> liveNote() const { return m_liveNote; }
    std::optional<int> candidate() const { return m_candidate; }
    int stableCount() const { return m_stableCount; }
    std::optional<int> lowest() const { return m_lowest; }
    std::optional<int> highest() const { return m_highest; }

private:
    void lock(int midi);

    Phase m_phase = Phase::intro;
    std::optional<int> m_liveNote;
    std::optional<int> m_candidate;
    int m_stableCount = 0;
    std::optional<int> m_lowest;
    std::optional<int> m_highest;
};
