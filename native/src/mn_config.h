#pragma once
// The metronome configuration check shared by the exports and the click scheduler.

#include "pitchwell.h"

#include <cstdint>

namespace pitchwell {

inline constexpr std::int64_t kMinTempoMicroBpm = 10'000'000;
inline constexpr std::int64_t kMaxTempoMicroBpm = 400'000'000;

// Every field takes its nearest valid value; reserved fields are zeroed. Never fails.
MnConfig checkedMnConfig(const MnConfig& config);

std::int64_t clampedTempoMicroBpm(std::int64_t microBpm);

// Not finite or negative → 0, above 1 → 1.
double checkedGain(double gain);

} // namespace pitchwell
