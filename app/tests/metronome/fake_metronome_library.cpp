// The fake native library of the metronome binding tests. Built twice: complete, and (with
// FAKE_METRONOME_WITHOUT_SELECT) lacking mn_select_device.

#include "fake_metronome_library.h"

// C linkage keeps the symbol names unmangled, so they can be looked up by name at run time, and
// default visibility exports them even if the build hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakeMetronomeScript& script()
{
    // Built on the first call and shared by all exports, so the results and the recorded calls
    // persist until a test changes them.
    static FakeMetronomeScript s;
    return s;
}

void record(const char* name) { script().calls.emplace_back(name); }

// Copies the text, so the record outlives the caller's buffer, and keeps a null pointer distinct
// from an empty string.
void recordId(const char* id) { script().lastId = id ? std::optional<std::string>(id) : std::nullopt; }

} // namespace

// Returns the live object, not a copy: a test's changes apply from the next call on. The library
// owns it, and this call is not recorded.
FAKE_EXPORT void* fake_metronome_script() { return &script(); }

FAKE_EXPORT std::int32_t mn_abi_version()
{
    record("abi_version");
    return script().version;
}

FAKE_EXPORT std::int32_t mn_create()
{
    record("create");
    return script().createResult;
}

FAKE_EXPORT std::int32_t mn_destroy()
{
    record("destroy");
    return 0;
}

FAKE_EXPORT std::int32_t mn_start(const MnConfig* config, const char* id)
{
    record("start");
    // The config must not be null. It is recorded even when the scripted result is a failure.
    script().lastConfig = *config;
    recordId(id);
    return script().startResult;
}

FAKE_EXPORT std::int32_t mn_stop()
{
    record("stop");
    return 0;
}

FAKE_EXPORT std::int32_t mn_pause()
{
    record("pause");
    return 0;
}

FAKE_EXPORT std::int32_t mn_resume()
{
    record("resume");
    return 0;
}

FAKE_EXPORT std::int32_t mn_set_tempo(std::int64_t microBpm)
{
    record("set_tempo");
    script().lastTempo = microBpm;
    return 0;
}

FAKE_EXPORT std::int32_t mn_set_master_gain(double)
{
    record("set_master_gain");
    return 0;
}

FAKE_EXPORT std::int32_t mn_configure(const MnConfig* config)
{
    record("configure");
    script().lastConfig = *config;
    return 0;
}

FAKE_EXPORT std::int32_t mn_get_snapshot(MnSnapshot* out)
{
    record("get_snapshot");
    // With a result other than 1, `out` keeps what the caller had in it.
    if (script().snapshotResult == 1)
        *out = script().snapshot;
    return script().snapshotResult;
}

FAKE_EXPORT std::int32_t mn_get_status(MnStatus*)
{
    record("get_status");
    return 0;
}

FAKE_EXPORT std::int32_t mn_refresh_devices()
{
    record("refresh_devices");
    return script().refreshResult;
}

FAKE_EXPORT std::int32_t mn_get_device(std::int32_t index, MnDevice* out)
{
    record("get_device");
    // An index outside 0..3 answers 0, the same as a slot whose result was left at its default.
    if (index < 0 || index >= static_cast<std::int32_t>(script().devices.size()))
        return 0;
    // Results other than 1 are passed on without touching `out`, so a test can script an error for
    // a single index.
    const std::int32_t r = script().deviceResults[static_cast<std::size_t>(index)];
    if (r == 1)
        *out = script().devices[static_cast<std::size_t>(index)];
    return r;
}

#ifndef FAKE_METRONOME_WITHOUT_SELECT
// Left out of the second build, so that looking up this one symbol fails while the others are
// found.
FAKE_EXPORT std::int32_t mn_select_device(const char* id)
{
    record("select_device");
    recordId(id);
    return 0;
}
#endif
