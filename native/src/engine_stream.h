#pragma once
// The device and stream plumbing the tuner and metronome engines share: their audio context, the
// device a stream is opened on, and the status each step of a stream's life leaves behind.

#include "device_list.h"
#include "engine_status.h"

#include "audio_io/context.h"
#include "audio_io/device_id.h"
#include "audio_io/result.h"
#include "audio_io/stream.h"

#include <memory>
#include <optional>
#include <string>

namespace pitchwell {

// Creates a new engine's audio context; on failure the status says so and PW_CONTEXT_FAILED is
// answered.
int createEngineContext(std::unique_ptr<audio_io::Context>& context, EngineStatus& status);

// The requested device when `idText` parses and a fresh enumeration of `direction` lists it; none
// means the stream goes to the default device.
std::optional<audio_io::DeviceId> listedDevice(audio_io::Context& context, DeviceList& devices,
                                               audio_io::Direction direction, int (*mapResult)(int),
                                               const std::string& idText);

// Whether the audio layer stopped or moved the stream, so that it has to be opened again.
bool restartsStream(audio_io::Notification kind);

// A failed stream: the result mapped by `mapResult` is stored beside the raw one and answered.
int recordStreamFailure(EngineStatus& status, audio_io::Result result, int (*mapResult)(int));

// A started stream with its rate and channels, on the default device unless `onRequested`.
void recordStreamRunning(EngineStatus& status, const audio_io::Stream& stream, bool onRequested);

// A stream being opened again after a notification.
void recordStreamRestarting(EngineStatus& status);

} // namespace pitchwell
