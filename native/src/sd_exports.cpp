// The take-device family's exports. Each takes the family lock for the whole call, answers its
// no-engine value before it checks its pointers, and lets no exception out.

#include "family_locks.h"
#include "pitchwell.h"
#include "sd_engine.h"

#include <utility>

namespace pitchwell {

namespace {

// Never destroyed by the runtime: an engine left at exit is simply abandoned.
SdEngine* g_takeDevice = nullptr;

template <typename Result, typename Call>
Result withTakeDevice(Result noEngine, Result onError, Call&& call) noexcept
{
    try {
        std::lock_guard lock(takeDeviceFamilyLock());
        if (!g_takeDevice)
            return noEngine;
        return call(*g_takeDevice);
    } catch (...) {
        return onError;
    }
}

} // namespace

SdEngine* takeDeviceForTesting()
{
    std::lock_guard lock(takeDeviceFamilyLock());
    return g_takeDevice;
}

} // namespace pitchwell

using namespace pitchwell;

extern "C" {

PW_EXPORT int32_t sd_create(void)
{
    try {
        std::lock_guard lock(takeDeviceFamilyLock());
        if (g_takeDevice)
            return PW_ENGINE_EXISTS;
        std::unique_ptr<SdEngine> engine;
        if (const int r = SdEngine::build(engine); r != PW_OK)
            return r;
        g_takeDevice = engine.release();
        return PW_OK;
    } catch (...) {
        return PW_CONTEXT_FAILED;
    }
}

PW_EXPORT int32_t sd_destroy(void)
{
    return withTakeDevice<int32_t>(PW_NO_ENGINE, PW_DEVICE_FAILED, [](SdEngine&) -> int32_t {
        delete std::exchange(g_takeDevice, nullptr);
        return PW_OK;
    });
}

PW_EXPORT int32_t sd_backend(void)
{
    return withTakeDevice<int32_t>(-1, -1, [](SdEngine& engine) -> int32_t { return engine.backend(); });
}

PW_EXPORT int32_t sd_find_input_by_name(const char* name, char* out, int32_t outLen)
{
    return withTakeDevice<int32_t>(PW_NO_ENGINE, PW_CONTEXT_FAILED, [&](SdEngine& engine) -> int32_t {
        return engine.findInputByName(name, out, outLen);
    });
}

PW_EXPORT int32_t sd_start(const char* backingPath, const char* takePath, const char* inputIdText, int32_t offsetMs)
{
    return withTakeDevice<int32_t>(PW_NO_ENGINE, PW_DEVICE_FAILED, [&](SdEngine& engine) -> int32_t {
        return engine.start(backingPath, takePath, inputIdText, offsetMs);
    });
}

PW_EXPORT int64_t sd_stop(void)
{
    return withTakeDevice<int64_t>(PW_NO_ENGINE, PW_NO_ENGINE, [](SdEngine& engine) -> int64_t { return engine.stop(); });
}

PW_EXPORT int32_t sd_get_state(SdState* out)
{
    return withTakeDevice<int32_t>(PW_NO_ENGINE, PW_NO_ENGINE, [&](SdEngine& engine) -> int32_t {
        if (!out)
            return PW_BAD_ARGUMENT;
        *out = engine.state();
        return PW_OK;
    });
}

// The output latency is not measured: unknown in every case.
PW_EXPORT double sd_output_latency_ms(void)
{
    return withTakeDevice<double>(-1.0, -1.0, [](SdEngine&) -> double { return -1.0; });
}

} // extern "C"
