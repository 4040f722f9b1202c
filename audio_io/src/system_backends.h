#pragma once
// The backends that talk to the system's sound servers (PulseAudio, ALSA, JACK through RtAudio)
// live in their own library, libmelvarra_audio_devices.so, loaded on the first request for one:
// linking RtAudio, libpulse and ALSA (and what they pull in) would load them at every start of
// every program that links this layer, long before any sound is made.

#include "device_backend.h"

#include <memory>

namespace audio_io {

// Loads the devices library once (beside the code of this layer, else in the build's data folder)
// and asks it for the backend. Null when the library is missing or refuses; `result` says why.
std::unique_ptr<DeviceBackend> makeSystemBackend(Backend which, Result& result);

} // namespace audio_io
