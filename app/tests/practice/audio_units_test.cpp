/*
 * Checks the conversions between milliseconds, real values and 16-bit samples at 44.1 kHz through
 * tables of inputs and exact results. The cases sit where implementations tend to differ: signs,
 * halves, and values beyond the target type.
 */
#include "core/audio/audio_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(AudioUnits, MillisecondsBecomeSamplesTruncatingTowardZero)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // 999 ms is 44'055.9 samples and gives 44'055. Saturation is symmetric, so even the lowest
    // input yields -kMax.
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases{
        {10, 441},       {1, 44},          {-1, -44},         {-10, -441},  {999, 44'055},
        {-999, -44'055}, {1'250, 55'125},  {-500, -22'050},   {0, 0},
        // Far beyond any real layer: saturated, never wrapped.
        {kMax, kMax},    {-kMax - 1, -kMax}, {300'000'000'000'000'000, kMax}};
    for (const auto& [ms, samples] : cases)
        EXPECT_EQ(msToSamples(ms), samples) << ms;
}

TEST(AudioUnits, RoundingGoesHalfAwayFromZero)
{
    // 0.49999999999999994 + 0.5 rounds up to 1.0 in double, so flooring the sum would give 1
    // instead of 0.
    const std::vector<std::pair<double, std::int64_t>> cases{
        {0.5, 1}, {-0.5, -1}, {2.5, 3}, {-2.5, -3}, {1.4999999999999998, 1}, {-1.4999999999999998, -1},
        // Where adding 0.5 and flooring goes wrong.
        {0.49999999999999994, 0}, {-0.49999999999999994, 0}, {4'503'599'627'370'497.0, 4'503'599'627'370'497},
        {7071.067811865475, 7071}, {-6172.5, -6173}};
    for (const auto& [x, r] : cases) {
        EXPECT_EQ(roundAway(x), r) << x;
        EXPECT_EQ(roundAway(x), static_cast<std::int64_t>(std::round(x))) << x;
    }
    EXPECT_EQ(samplesToMs(22'050), 500);
    EXPECT_EQ(samplesToMs(22), 0);  // 0.4989 ms
    EXPECT_EQ(samplesToMs(23), 1);  // 0.5215 ms
    EXPECT_EQ(samplesToMs(66'150), 1'500);
}

TEST(AudioUnits, RealsBecomeClampedSamples)
{
    // Rounding is half away from zero, as 32'766.5 shows; out-of-range values and infinities
    // clamp, and NaN becomes silence.
    const std::vector<std::pair<double, std::int16_t>> cases{
        {32'766.5, 32'767}, {32'767.4, 32'767}, {1e300, 32'767},     {-32'767.5, -32'768}, {-32'768.0, -32'768},
        {-1e300, -32'768},  {-0.5, -1},         {0.49, 0},           {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), 32'767}, {-std::numeric_limits<double>::infinity(), -32'768}};
    for (const auto& [x, s] : cases)
        EXPECT_EQ(toSample16(x), s) << x;
}

} // namespace
