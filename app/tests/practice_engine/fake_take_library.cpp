// The fake native library of the take binding tests. Built twice: complete, and (with
// FAKE_TAKE_WITHOUT_START) lacking sd_start, which the binding looks up only when it starts a pass.

#include "fake_take_library.h"

#include <cstring>
#include <fstream>
#include <mutex>

// Each sd_ and ta_ export appends its name to one shared call list, stores the arguments the
// script has fields for, and, sd_destroy aside, answers with what the script holds. A test reaches
// that script through fake_take_script(), rewrites it between calls and reads the record
// afterwards. Nothing here ever clears the record, so a test that compares whole call lists
// empties it first. The ta_ exports hold the lock for their whole body, while the sd_ exports take
// none.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakeTakeScript& script()
{
    // Built on first use and kept as long as the library stays loaded, so settings outlive a
    // single test unless they are reset.
    static FakeTakeScript s;
    return s;
}

// The analysis runs on workers: its records are kept under a lock.
std::mutex& lock()
{
    static std::mutex m;
    return m;
}

void record(const char* name) { script().calls.emplace_back(name); }

// Keeps a null pointer apart from an empty string. Without sd_start nothing calls it, hence
// maybe_unused.
[[maybe_unused]] std::optional<std::string> text(const char* p) { return p ? std::optional<std::string>(p) : std::nullopt; }

} // namespace

FAKE_EXPORT void* fake_take_script() { return &script(); }

FAKE_EXPORT std::int32_t sd_abi_version()
{
    record("abi_version");
    return script().sdVersion;
}

FAKE_EXPORT std::int32_t sd_create()
{
    record("create");
    return script().createResult;
}

FAKE_EXPORT std::int32_t sd_destroy()
{
    record("destroy");
    return 0;
}

FAKE_EXPORT std::int32_t sd_backend()
{
    record("backend");
    return script().backend;
}

FAKE_EXPORT std::int32_t sd_find_input_by_name(const char* name, char* out, std::int32_t outLen)
{
    record("find_input_by_name");
    if (!name || !out || outLen < 8)
        return -3;
    if (script().inputName != name)
        return 0;
    // The extra one is the closing null byte: an id of 300 characters needs 301 bytes and is
    // answered like an unknown name, never cut short.
    if (script().inputId.size() + 1 > static_cast<std::size_t>(outLen))
        return 0;
    std::memcpy(out, script().inputId.c_str(), script().inputId.size() + 1);
    return 1;
}

#ifndef FAKE_TAKE_WITHOUT_START
FAKE_EXPORT std::int32_t sd_start(const char* backing, const char* take, const char* inputId, std::int32_t offsetMs)
{
    record("start");
    script().lastBacking = text(backing);
    script().lastTake = take ? take : "";
    script().lastInputId = text(inputId);
    script().lastOffsetMs = offsetMs;
    return script().startResult;
}
#endif

FAKE_EXPORT std::int64_t sd_stop()
{
    record("stop");
    return script().stopResult;
}

FAKE_EXPORT std::int32_t sd_get_state(SdState* out)
{
    record("get_state");
    // The caller's record stays untouched when a failure is scripted.
    if (script().stateResult == 0)
        *out = script().state;
    return script().stateResult;
}

FAKE_EXPORT double sd_output_latency_ms()
{
    record("output_latency_ms");
    return script().latencyMs;
}

FAKE_EXPORT std::int32_t ta_abi_version()
{
    std::lock_guard guard(lock());
    record("ta_abi_version");
    return script().taVersion;
}

FAKE_EXPORT std::int32_t ta_analyze(const char* reference, const char* take, std::int32_t skipMs, std::int32_t minLagMs,
                                    std::int32_t maxLagMs, TaResult* out)
{
    std::lock_guard guard(lock());
    record("ta_analyze");
    script().lastReference = reference;
    script().lastTake = take;
    script().lastSkipMs = skipMs;
    script().lastMinLagMs = minLagMs;
    script().lastMaxLagMs = maxLagMs;
    *out = script().result;
    return script().analyzeResult;
}

FAKE_EXPORT std::int32_t ta_clean(const char* reference, const char* take, std::int32_t skipMs, std::int64_t lagFrames,
                                  TaResult* out)
{
    std::lock_guard guard(lock());
    record("ta_clean");
    script().lastReference = reference;
    script().lastTake = take;
    script().lastSkipMs = skipMs;
    script().lastLagFrames = lagFrames;
    // The take is overwritten even when cleanResult is a failure, so a test can tell whether the
    // caller puts the old bytes back.
    if (script().cleanWrites)
        std::ofstream(take, std::ios::binary | std::ios::trunc) << *script().cleanWrites;
    *out = script().result;
    return script().cleanResult;
}
