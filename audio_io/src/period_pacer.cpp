/*
 * Computes period deadlines from an anchor and a frame count, and moves the anchor after a long
 * stall. The caller waits for due(), calls arrive() on waking, and advance() after delivery.
 */
#include "period_pacer.h"

#include <algorithm>

namespace audio_io {

namespace {

constexpr int kCatchUpPeriods = 4;
constexpr std::chrono::milliseconds kMinCatchUp{20};

} // namespace

PeriodPacer::PeriodPacer(std::uint32_t framesPerPeriod, int rate, Clock::time_point start)
    : m_framesPerPeriod(framesPerPeriod)
    , m_rate(rate)
    , m_anchor(start)
{
}

PeriodPacer::Clock::duration PeriodPacer::durationOf(std::int64_t frames) const
{
    // Whole seconds and the rest apart: exact, and no overflow for centuries of frames.
    const std::int64_t ns = frames / m_rate * 1'000'000'000 + frames % m_rate * 1'000'000'000 / m_rate;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns));
}

PeriodPacer::Clock::time_point PeriodPacer::due() const { return m_anchor + durationOf(m_frames + m_framesPerPeriod); }

PeriodPacer::Clock::duration PeriodPacer::period() const { return durationOf(m_framesPerPeriod); }

PeriodPacer::Clock::duration PeriodPacer::catchUp() const
{
    return std::max<Clock::duration>(period() * kCatchUpPeriods, kMinCatchUp);
}

// With 480 frames at 48000 Hz a period is 10 ms and catchUp() 40 ms. Waking 65 ms late returns 6
// and makes the current period due now, so the next follows 10 ms later.
std::int64_t PeriodPacer::arrive(Clock::time_point now)
{
    const Clock::duration late = now - due();
    if (late <= catchUp())
        return 0;
    m_anchor = now - period();
    m_frames = 0;
    return late / period();
}

} // namespace audio_io
