/*
 * Exports the C entry point that checks the caller's ABI version, makes the backend and hands it
 * over as a raw pointer, letting no exception cross the C boundary.
 */
#include "devices_abi.h"
#include "rtaudio_backend.h"

extern "C" __attribute__((visibility("default"))) audio_io::DeviceBackend* melvarra_audio_make_system_backend(
    int abiVersion, int backend, int* result)
{
    using namespace audio_io;
    Result r = Result::DeviceTypeNotSupported;
    DeviceBackend* made = nullptr;
    if (abiVersion == MELVARRA_AUDIO_DEVICES_ABI_VERSION) {
        try {
            made = makeRtAudioBackend(static_cast<Backend>(backend), r).release();
        } catch (...) {
            r = Result::Error;
        }
    }
    if (result)
        *result = toInt(made ? Result::Success : r);
    return made;
}
