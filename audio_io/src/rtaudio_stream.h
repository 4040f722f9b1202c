#pragma once
// A stream on one of RtAudio's Linux APIs. Each stream has an RtAudio object of its own (an
// RtAudio object holds one stream) and RtAudio's device thread runs the callbacks.

#include "device_backend.h"

#include <RtAudio.h>

#include <memory>

namespace audio_io {

// Opens `plan` on `api`. The caller holds the process-wide RtAudio mutex and has just refreshed
// RtAudio's device list, so the plan's device handles index that list.
Result openRtAudioStream(RtAudio::Api api, const OpenPlan& plan, std::unique_ptr<Stream>& out);

} // namespace audio_io
