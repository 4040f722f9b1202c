/*
 * Keeps ALSA and JACK from printing, and finds out why an ALSA device would not open. The
 * diagnosis turns the device number back into a PCM name by walking the cards, opens that PCM once
 * directly, and maps the errno to a Result. It holds no state beyond the once flag of the
 * silencing.
 */
#include "alsa_support.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace audio_io {

namespace {

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
void quietJack(const char*) {}

// RtAudio's ALSA device numbering: every PCM device of every card in card order, then "default"
// when its control opens.
std::string alsaPcmName(int index)
{
    // With PCMs 0 and 3 on card 0 and PCM 0 on card 1, index 1 gives "hw:0,3" and index 3 gives
    // "default". Any other index past the end, or a negative one, gives an empty string.
    int card = -1;
    int n = 0;
    while (snd_card_next(&card) == 0 && card >= 0) {
        const std::string cardName = "hw:" + std::to_string(card);
        snd_ctl_t* ctl = nullptr;
        // A card whose control does not open adds nothing to the count, so the numbers after it
        // move down.
        if (snd_ctl_open(&ctl, cardName.c_str(), 0) < 0)
            continue;
        int device = -1;
        while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
            if (n++ == index) {
                snd_ctl_close(ctl);
                return cardName + "," + std::to_string(device);
            }
        }
        snd_ctl_close(ctl);
    }
    return n == index ? "default" : std::string();
}

} // namespace

void silenceBackendLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(&quietAlsa);
        // JACK comes in through RtAudio only; reach its hooks where it is loaded.
        using JackPrinter = void (*)(void (*)(const char*));
        for (const char* hook : {"jack_set_error_function", "jack_set_info_function"}) {
            if (auto set = reinterpret_cast<JackPrinter>(dlsym(RTLD_DEFAULT, hook)))
                set(&quietJack);
        }
    });
}

Result resultForErrno(int error)
{
    switch (error) {
    case 0:
        return Result::Success;
    case EACCES:
    case EPERM:
        return Result::AccessDenied;
    case EBUSY:
    case EAGAIN:
        return Result::Busy;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return Result::NoDevice;
    case EINVAL:
        return Result::FormatNotSupported;
    case ECONNREFUSED:
    case EHOSTDOWN:
    case EPIPE:
        return Result::Unavailable;
    default:
        return Result::Error;
    }
}

Result diagnoseAlsaOpen(int index, Direction direction)
{
    const std::string name = alsaPcmName(index);
    if (name.empty())
        return Result::NoDevice;
    snd_pcm_t* pcm = nullptr;
    // Non-blocking, so a PCM in use fails at once instead of making the caller wait for it.
    const int r = snd_pcm_open(&pcm, name.c_str(),
                               direction == Direction::Capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                               SND_PCM_NONBLOCK);
    // ALSA returns negated errno values, hence the sign change.
    if (r < 0)
        return resultForErrno(-r);
    snd_pcm_close(pcm);
    return Result::Error;
}

} // namespace audio_io
