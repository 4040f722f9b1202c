// The metronome family's exports. Each takes the family lock for the whole call, answers -2 without
// an engine before it checks its pointers, and lets no exception out.

#include "family_locks.h"
#include "mn_engine.h"
#include "pitchwell.h"

#include <utility>

namespace pitchwell {

namespace {

// Never destroyed by the runtime: an engine left at exit is simply abandoned.
MnEngine* g_metronome = nullptr;

// Runs `call` under the family lock and returns its answer. The lock is taken inside the try, so a
// failure to lock also comes back as `onError`; with noexcept, anything escaping would end the
// process.
template <typename Call>
std::int32_t withMetronomeLock(std::int32_t onError, Call&& call) noexcept
{
    try {
        std::lock_guard lock(metronomeFamilyLock());
        return call();
    } catch (...) {
        return onError;
    }
}

// Tests the engine pointer after the lock is held, so mn_destroy cannot delete the engine between
// the test and the call. Whatever the call throws becomes PW_DEVICE_FAILED.
template <typename Call>
std::int32_t withMetronome(Call&& call) noexcept
{
    return withMetronomeLock(PW_DEVICE_FAILED, [&]() -> std::int32_t {
        if (!g_metronome)
            return PW_NO_ENGINE;
        return call(*g_metronome);
    });
}

} // namespace

MnEngine* metronomeEngineForTesting()
{
    // The lock is released on return, so it covers reading the pointer and not the later use of
    // the engine.
    std::lock_guard lock(metronomeFamilyLock());
    return g_metronome;
}

} // namespace pitchwell

using namespace pitchwell;

extern "C" {

PW_EXPORT int32_t mn_create(void)
{
    // Takes the plain lock helper, since withMetronome would answer PW_NO_ENGINE here.
    return withMetronomeLock(PW_DEVICE_FAILED, []() -> std::int32_t {
        if (g_metronome)
            return PW_ENGINE_EXISTS;
        std::unique_ptr<MnEngine> engine;
        // On failure g_metronome stays null, so mn_create can be called again.
        if (const int r = MnEngine::build(engine); r != PW_OK)
            return r;
        // Ownership passes to the raw global; mn_destroy is the one to take it back.
        g_metronome = engine.release();
        return PW_OK;
    });
}

PW_EXPORT int32_t mn_destroy(void)
{
    return withMetronome([](MnEngine&) -> std::int32_t {
        // The global is nulled before the destructor runs, still under the family lock, so an
        // export waiting for the lock then finds no engine.
        delete std::exchange(g_metronome, nullptr);
        return PW_OK;
    });
}

PW_EXPORT int32_t mn_configure(const MnConfig* config)
{
    return withMetronome([&](MnEngine& engine) -> std::int32_t {
        if (!config)
            return PW_BAD_ARGUMENT;
        engine.configure(*config);
        return PW_OK;
    });
}

PW_EXPORT int32_t mn_start(const MnConfig* config, const char* idText)
{
    return withMetronome([&](MnEngine& engine) -> std::int32_t {
        if (!config)
            return PW_BAD_ARGUMENT;
        // Only `config` is checked, because it is dereferenced here; `idText` goes on as given,
        // null included.
        return engine.start(*config, idText);
    });
}

PW_EXPORT int32_t mn_stop(void)
{
    return withMetronome([](MnEngine& engine) -> std::int32_t {
        engine.stop();
        return PW_OK;
    });
}

PW_EXPORT int32_t mn_pause(void)
{
    return withMetronome([](MnEngine& engine) -> std::int32_t {
        engine.pause();
        return PW_OK;
    });
}

PW_EXPORT int32_t mn_resume(void)
{
    return withMetronome([](MnEngine& engine) -> std::int32_t {
        engine.resume();
        return PW_OK;
    });
}

PW_EXPORT int32_t mn_set_tempo(int64_t microBpm)
{
    return withMetronome([&](MnEngine& engine) -> std::int32_t {
        engine.setTempo(microBpm);
        return PW_OK;
    });
}

PW_EXPORT int32_t mn_set_master_gain(double gain)
{
    return withMetronome([&](MnEngine& engine) -> std::int32_t {
        engine.setMasterGain(gain);
        return PW_OK;
    });
}

PW_EXPORT int32_t mn_select_device(const char* idText)
{
    return withMetronome([&](MnEngine& engine) -> std::int32_t { return engine.selectDevice(idText); });
}

PW_EXPORT int32_t mn_get_snapshot(MnSnapshot* out)
{
    return withMetronome([&](MnEngine& engine) -> std::int32_t {
        if (!out)
            return PW_BAD_ARGUMENT;
        // Answers 1 when `out` was filled and 0 when the engine had no snapshot to give; neither
        // is an error.
        return engine.snapshot(*out) ? 1 : 0;
    });
}

PW_EXPORT int32_t mn_get_status(MnStatus* out)
{
    return withMetronome([&](MnEngine& engine) -> std::int32_t {
        if (!out)
            return PW_BAD_ARGUMENT;
        *out = engine.status();
        return PW_OK;
    });
}

PW_EXPORT int32_t mn_refresh_devices(void)
{
    return withMetronome([](MnEngine& engine) -> std::int32_t { return engine.refreshDevices(); });
}

PW_EXPORT int32_t mn_get_device(int32_t index, MnDevice* out)
{
    return withMetronome([&](MnEngine& engine) -> std::int32_t {
        if (!out)
            return PW_BAD_ARGUMENT;
        // The index goes to the device list unchecked, and the list's answer comes back unchanged.
        return engine.device(index, *out);
    });
}

} // extern "C"
