#include "pulse_probe.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>

#include <chrono>

namespace audio_io {

Result probePulseServer(int timeoutMs)
{
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return Result::Error;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "audio_io probe");
    Result result = Result::Unavailable;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                result = Result::Success;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) {
                const int error = pa_context_errno(context);
                result = error == PA_ERR_ACCESS || error == PA_ERR_AUTHKEY ? Result::AccessDenied : Result::Unavailable;
                break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop) < 0
                || pa_mainloop_dispatch(loop) < 0)
                break;
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    return result;
}

} // namespace audio_io
