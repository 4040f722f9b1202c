#pragma once
// When a device's frame counter starts rising at the sample rate. A poller or a device callback
// adds (time, frames) samples into memory reserved up front; the timeline is judged once the
// writer has finished.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace flow_timeline {

using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

class FlowTimeline {
public:
    explicit FlowTimeline(std::size_t capacity) : m_samples(capacity) {}

    // One writer at a time; samples beyond the capacity are dropped.
    void add(Clock::time_point at, std::int64_t frames)
    {
        if (m_count < m_samples.size())
            m_samples[m_count++] = Sample{at, frames};
    }

    // Milliseconds from `origin` to the first sample after which the counter gains at least 90 % of
    // `rate` frames a second over the following `window`; none when it never does.
    std::optional<double> steadyFrom(Clock::time_point origin, int rate, std::chrono::milliseconds window) const
    {
        std::size_t j = 0;
        for (std::size_t i = 0; i < m_count; ++i) {
            j = std::max(j, i);
            while (j < m_count && m_samples[j].at - m_samples[i].at < window)
                ++j;
            if (j == m_count)
                return std::nullopt;
            const double seconds = msBetween(m_samples[i].at, m_samples[j].at) / 1000.0;
            if (static_cast<double>(m_samples[j].frames - m_samples[i].frames) >= 0.9 * rate * seconds)
                return msBetween(origin, m_samples[i].at);
        }
        return std::nullopt;
    }

    // Milliseconds from `origin` to the first sample whose counter exceeds `frames`.
    std::optional<double> firstAbove(Clock::time_point origin, std::int64_t frames) const
    {
        for (std::size_t i = 0; i < m_count; ++i) {
            if (m_samples[i].frames > frames)
                return msBetween(origin, m_samples[i].at);
        }
        return std::nullopt;
    }

private:
    struct Sample {
        Clock::time_point at;
        std::int64_t frames = 0;
    };
    std::vector<Sample> m_samples;
    std::size_t m_count = 0;
};

} // namespace flow_timeline
