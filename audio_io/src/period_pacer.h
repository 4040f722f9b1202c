#pragma once
// When the null backend's periods are due: against absolute deadlines from an anchor, computed
// from the frame count so that rounding never adds up to drift. Lateness up to catchUp() is made
// up by calling back to back; beyond it the pacer starts afresh from the moment it was woken.

#include <chrono>
#include <cstdint>

namespace audio_io {

class PeriodPacer {
public:
    using Clock = std::chrono::steady_clock;

    PeriodPacer(std::uint32_t framesPerPeriod, int rate, Clock::time_point start);

    Clock::time_point due() const;
    Clock::duration period() const;
    Clock::duration catchUp() const;

    // The thread woke at `now` for the due period. After a stall it re-anchors and answers how
    // many whole periods it skipped; else 0.
    std::int64_t arrive(Clock::time_point now);
    // The due period has been delivered.
    void advance() { m_frames += m_framesPerPeriod; }

private:
    Clock::duration durationOf(std::int64_t frames) const;

    std::int64_t m_framesPerPeriod;
    std::int64_t m_rate;
    Clock::time_point m_anchor;
    std::int64_t m_frames = 0; // delivered since the anchor
};

} // namespace audio_io
