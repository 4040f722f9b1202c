#pragma once

// The unit rules every offline render shares: the engine rate, ms ↔ samples, and real → 16-bit.

#include <cmath>
#include <cstdint>

inline constexpr int kEngineRate = 44'100;

// ms × 44,100 / 1,000 truncated toward zero, also for negative ms (−1 ms → −44). Worked out in 128 bits
// and saturated at ±(2^63 − 1), so a wild stored value gives a count that later fails as too large
// (or is clamped away) instead of wrapping round; negating the result is always safe.
constexpr std::int64_t msToSamples(std::int64_t ms)
{
    constexpr std::int64_t kMax = INT64_MAX;
    const __int128 samples = static_cast<__int128>(ms) * kEngineRate / 1000;
    return samples > kMax ? kMax : samples < -kMax ? -kMax : static_cast<std::int64_t>(samples);
}

// round(n × 1,000 / 44,100), halves away from zero.
inline std::int64_t samplesToMs(std::int64_t samples)
{
    return static_cast<std::int64_t>(std::round(static_cast<double>(samples) * 1000.0 / kEngineRate));
}

// round(x), halves away from zero, for |x| below 2^62: the same answer as std::round without its library
// call, which the per-sample loops cannot afford. x − trunc(x) is exact, so the half test is too.
inline std::int64_t roundAway(double x)
{
    const auto t = static_cast<std::int64_t>(x);
    const double rest = x - static_cast<double>(t);
    // Branch-free so the mixing loops vectorise.
    return t + static_cast<std::int64_t>(rest >= 0.5) - static_cast<std::int64_t>(rest <= -0.5);
}

// A real already on the 16-bit scale becomes a sample: rounded (halves away from zero) and clamped;
// NaN becomes 0 so a degenerate setting can never reach an undefined conversion.
inline std::int16_t toSample16(double scaled)
{
    if (!(scaled > -32768.0))
        return scaled != scaled ? 0 : -32768;
    if (scaled >= 32767.0)
        return 32767;
    return static_cast<std::int16_t>(roundAway(scaled));
}
