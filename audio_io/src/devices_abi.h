#pragma once
// The one function libmelvarra_audio_devices.so exports. Both sides come from the same build; the
// version keeps a stale library from another build from being used.

#define MELVARRA_AUDIO_DEVICES_ENTRY_NAME "melvarra_audio_make_system_backend"
#define MELVARRA_AUDIO_DEVICES_ABI_VERSION 1

namespace audio_io {
class DeviceBackend;
}

// Makes the backend `backend` (an audio_io::Backend value), owned by the caller; null with *result
// set when it does not work. abiVersion is MELVARRA_AUDIO_DEVICES_ABI_VERSION of the caller.
using MelvarraAudioDevicesEntry = audio_io::DeviceBackend* (*)(int abiVersion, int backend, int* result);
