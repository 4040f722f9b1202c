#include "pulse_probe.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <chrono>

namespace audio_io {

namespace {

struct ServerDefaults {
    bool answered = false;
    bool named = false; // both a default sink and a default source
};

void onServerInfo(pa_context*, const pa_server_info* info, void* user)
{
    auto* defaults = static_cast<ServerDefaults*>(user);
    defaults->answered = true;
    defaults->named = info && info->default_sink_name && info->default_source_name;
}

// Runs one iteration of `loop`, waiting at most until `deadline`; false when time is up or the
// loop failed.
bool iterate(pa_mainloop* loop, std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return false;
    return pa_mainloop_prepare(loop, static_cast<int>(left.count())) >= 0 && pa_mainloop_poll(loop) >= 0
        && pa_mainloop_dispatch(loop) >= 0;
}

} // namespace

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
            if (!iterate(loop, deadline))
                break;
        }
        // RtAudio 5.2 copies the server's default sink and source names without checking them and
        // crashes when one is missing (the only sink was removed), so such a server is not listed.
        if (result == Result::Success) {
            ServerDefaults defaults;
            pa_operation* op = pa_context_get_server_info(context, &onServerInfo, &defaults);
            while (op && !defaults.answered && iterate(loop, deadline)) {
            }
            if (op)
                pa_operation_unref(op);
            if (!defaults.answered)
                result = Result::Unavailable;
            else if (!defaults.named)
                result = Result::NoDevice;
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    return result;
}

} // namespace audio_io
