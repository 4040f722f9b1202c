#pragma once
// Direct ALSA calls: keeping its error printer quiet, and finding out why RtAudio could not open a
// device (RtAudio reports the reason only as text).

#include "audio_io/result.h"
#include "audio_io/types.h"

namespace audio_io {

// Installs a silent error handler in ALSA and JACK once per process: the layer prints nothing.
void silenceBackendLibraries();

// The layer's result for an errno value that opening a device gave.
Result resultForErrno(int error);

// Opens the PCM behind RtAudio's ALSA device number `index` and maps why that fails; Error when it
// opens (the refusal then came from the format, which the layer checks beforehand).
Result diagnoseAlsaOpen(int index, Direction direction);

} // namespace audio_io
