// The only symbol libmelvarra_encoder.so exports; the host finds it with dlsym.
#include "host/encoder_module_abi.h"
#include "host/transcode_wav_to_m4a.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) bool melvarra_encoder_wav_to_m4a(const QString& src,
    const QString& dst, int kbps, QString* error)
{
    return TranscodeWavToM4a(src, dst, kbps, error);
}

// The export must keep the type the host casts it to.
static_assert(std::is_same_v<decltype(&melvarra_encoder_wav_to_m4a), MelvarraEncoderEntry>);
