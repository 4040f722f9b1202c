#pragma once
// Whether the PulseAudio server the environment names answers, without autospawning one.
// RtAudio keeps its last PulseAudio device list when the server is gone, so its list alone
// cannot tell.

#include "audio_io/result.h"

namespace audio_io {

// Success, Unavailable (nothing answers in time), AccessDenied (the server refused us) or
// NoDevice (the server names no default sink or source, which RtAudio cannot list).
Result probePulseServer(int timeoutMs = 2000);

} // namespace audio_io
