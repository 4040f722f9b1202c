#pragma once
// The last backend of the default order: silent devices paced in real time.

#include "device_backend.h"

#include <cstdint>
#include <memory>

namespace audio_io {

inline constexpr const char* kNullInputName = "Null input";
inline constexpr const char* kNullOutputName = "Null output";

std::unique_ptr<DeviceBackend> makeNullBackend();

// Periods that null streams of this process skipped after stalls (tests judge the pacing by it).
std::int64_t nullBackendSkippedPeriods();

} // namespace audio_io
