#pragma once
// PulseAudio, ALSA and JACK through RtAudio.

#include "device_backend.h"

#include <memory>

namespace audio_io {

// Null when RtAudio was built without the API or the backend does not work; `result` says why.
// A backend works when it lists at least one device.
std::unique_ptr<DeviceBackend> makeRtAudioBackend(Backend which, Result& result);

} // namespace audio_io
