/*
 * Picks the first backend that works and passes device listing and stream opening on to it.
 * create() walks the caller's order, else the process-wide override, else the built-in order, and
 * the Context then owns the chosen backend for its lifetime. Exceptions from making, listing or
 * opening are turned into Result::Error here.
 */
#include "audio_io/context.h"

#include "device_backend.h"
#include "null_backend.h"
#include "system_backends.h"
#include "test_backend_impl.h"

#include <mutex>

namespace audio_io {

namespace {

constexpr Backend kDefaultOrder[] = {Backend::PulseAudio, Backend::Alsa, Backend::Jack, Backend::Null};

struct OrderOverride {
    std::mutex mutex;
    std::vector<Backend> order;
};

// A function-local static is built on first use, so the override can be set even during static
// initialisation.
OrderOverride& orderOverride()
{
    static OrderOverride o;
    return o;
}

std::unique_ptr<DeviceBackend> makeBackend(Backend which, Result& result)
{
    result = Result::Success;
    switch (which) {
    case Backend::Null:
        return makeNullBackend();
    case Backend::Custom:
        return makeTestBackend(result);
    case Backend::PulseAudio:
    case Backend::Alsa:
    case Backend::Jack:
        return makeSystemBackend(which, result);
    }
    result = Result::DeviceTypeNotSupported;
    return nullptr;
}

} // namespace

// Applies to later create() calls that pass no order; an empty vector brings the built-in order
// back.
void setDefaultBackendOrderOverride(std::vector<Backend> order)
{
    std::lock_guard lock(orderOverride().mutex);
    orderOverride().order = std::move(order);
}

Result Context::create(std::unique_ptr<Context>& out, std::span<const Backend> order)
{
    std::vector<Backend> tries(order.begin(), order.end());
    if (tries.empty()) {
        // Copied under the lock and used after it, so making a backend, which may be slow, never
        // blocks a setter.
        std::lock_guard lock(orderOverride().mutex);
        tries = orderOverride().order;
    }
    if (tries.empty())
        tries.assign(std::begin(kDefaultOrder), std::end(kDefaultOrder));
    // makeBackend overwrites this on each try, so when all of them fail the caller gets the reason
    // of the last backend tried, not the first.
    Result last = Result::NoDevice;
    for (Backend b : tries) {
        try {
            if (auto backend = makeBackend(b, last)) {
                out.reset(new Context(std::move(backend)));
                return Result::Success;
            }
        } catch (...) {
            // A backend that throws counts as one that failed, and the next in the order still
            // gets its turn.
            last = Result::Error;
        }
    }
    return last;
}

Context::Context(std::unique_ptr<DeviceBackend> backend)
    : m_backend(std::move(backend))
{
}

Context::~Context() = default;

Backend Context::backend() const { return m_backend->id(); }

// `out` is replaced only once the backend has listed its devices; on a failure it keeps what it
// held.
Result Context::devices(Direction direction, std::vector<Device>& out)
{
    try {
        std::vector<BackendDevice> list;
        if (Result r = m_backend->list(direction, list); r != Result::Success)
            return r;
        out = devicesWithIds(list);
        return Result::Success;
    } catch (...) {
        return Result::Error;
    }
}

Result Context::open(const StreamConfig& config, std::unique_ptr<Stream>& out)
{
    try {
        return m_backend->open(config, out);
    } catch (...) {
        return Result::Error;
    }
}

const char* backendName(Backend b)
{
    switch (b) {
    case Backend::PulseAudio: return "PulseAudio";
    case Backend::Alsa: return "ALSA";
    case Backend::Jack: return "JACK";
    case Backend::Custom: return "custom";
    case Backend::Null: return "null";
    }
    // Reached only by a value that is no enumerator, such as a cast integer.
    return "unknown";
}

const char* notificationName(Notification n)
{
    switch (n) {
    case Notification::Started: return "started";
    case Notification::Stopped: return "stopped";
    case Notification::Rerouted: return "rerouted";
    case Notification::InterruptionBegan: return "interruption began";
    case Notification::InterruptionEnded: return "interruption ended";
    case Notification::Unlocked: return "unlocked";
    }
    return "unknown";
}

} // namespace audio_io
