#pragma once
// The DeviceBackend face of the scripted test backend.

#include "device_backend.h"

#include <memory>

namespace audio_io {

// Null when the script makes context creation fail; `result` then says how.
std::unique_ptr<DeviceBackend> makeTestBackend(Result& result);

} // namespace audio_io
