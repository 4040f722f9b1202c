// The tuner family's exports. Each takes the family lock for the whole call, answers -2 without
// an engine before it checks its pointers, and lets no exception out.

#include "family_locks.h"
#include "pitchwell.h"
#include "tn_config.h"
#include "tn_exports.h"

#include <utility>

namespace pitchwell {

namespace {

// Never destroyed by the runtime: an engine left at exit is simply abandoned.
TnEngine* g_tuner = nullptr;

// Runs `call` under the family lock; an escaping exception answers `onError`.
template <typename Call>
std::int32_t withTunerLock(std::int32_t onError, Call&& call) noexcept
{
    try {
        std::lock_guard lock(tunerFamilyLock());
        return call();
    } catch (...) {
        return onError;
    }
}

// The common shape of the stateful exports that need their engine.
template <typename Call>
std::int32_t withTuner(Call&& call) noexcept
{
    return withTunerLock(PW_DEVICE_FAILED, [&]() -> std::int32_t {
        if (!g_tuner)
            return PW_NO_ENGINE;
        return call(*g_tuner);
    });
}

} // namespace

TnEngine* tunerEngineForTesting()
{
    std::lock_guard lock(tunerFamilyLock());
    return g_tuner;
}

} // namespace pitchwell

using namespace pitchwell;

extern "C" {

PW_EXPORT int32_t tn_capabilities(void) { return 31; }

PW_EXPORT int32_t tn_engine_create(const TnConfig* config)
{
    return withTunerLock(PW_DEVICE_FAILED, [&]() -> std::int32_t {
        if (g_tuner)
            return PW_ENGINE_EXISTS;
        std::unique_ptr<TnEngine> engine;
        if (const int r = TnEngine::build(checkedTnConfig(config), engine); r != PW_OK)
            return r;
        g_tuner = engine.release();
        return PW_OK;
    });
}

PW_EXPORT int32_t tn_engine_destroy(void)
{
    return withTuner([](TnEngine&) -> std::int32_t {
        // The pointer is cleared first, so that nothing reaches a half torn-down engine.
        delete std::exchange(g_tuner, nullptr);
        return PW_OK;
    });
}

PW_EXPORT int32_t tn_engine_configure(const TnConfig* config)
{
    return withTuner([&](TnEngine& engine) -> std::int32_t {
        if (!config)
            return PW_BAD_ARGUMENT;
        engine.configure(checkedTnConfig(config));
        return PW_OK;
    });
}

PW_EXPORT int32_t tn_engine_start(const char* idText)
{
    return withTuner([&](TnEngine& engine) -> std::int32_t { return engine.start(idText); });
}

PW_EXPORT int32_t tn_engine_stop(void)
{
    return withTuner([](TnEngine& engine) -> std::int32_t {
        engine.stop();
        return PW_OK;
    });
}

PW_EXPORT int32_t tn_engine_get_reading(TnReading* out)
{
    return withTuner([&](TnEngine& engine) -> std::int32_t {
        if (!out)
            return PW_BAD_ARGUMENT;
        return engine.reading(*out) ? 1 : 0;
    });
}

PW_EXPORT int32_t tn_engine_get_status(TnStatus* out)
{
    return withTuner([&](TnEngine& engine) -> std::int32_t {
        if (!out)
            return PW_BAD_ARGUMENT;
        *out = engine.status();
        return PW_OK;
    });
}

PW_EXPORT int32_t tn_engine_refresh_devices(void)
{
    return withTuner([](TnEngine& engine) -> std::int32_t { return engine.refreshDevices(); });
}

PW_EXPORT int32_t tn_engine_get_device(int32_t index, TnDevice* out)
{
    return withTuner([&](TnEngine& engine) -> std::int32_t {
        if (!out)
            return PW_BAD_ARGUMENT;
        return engine.device(index, *out);
    });
}

} // extern "C"
