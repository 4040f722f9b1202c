// The fake native library of the binding tests. Built twice: complete, and (with
// FAKE_PITCHWELL_WITHOUT_GET_DEVICE) lacking tn_engine_get_device.

#include "fake_pitchwell.h"

// The lookup goes by plain name, so the exports need C linkage, and default visibility keeps them
// findable even in a build that hides its symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakePitchwellScript& script()
{
    // The static lives inside the loaded library, so what one test scripted is still there for the
    // next until it is overwritten.
    static FakePitchwellScript s;
    return s;
}

void record(const char* name) { script().calls.emplace_back(name); }

} // namespace

FAKE_EXPORT void* fake_pitchwell_script() { return &script(); }

FAKE_EXPORT std::int32_t tn_abi_version()
{
    record("abi_version");
    return script().version;
}

FAKE_EXPORT std::int32_t tn_engine_create(const TnConfig* config)
{
    record("engine_create");
    // The record is copied because the caller's may be gone after the call. A null pointer leaves
    // the previously recorded one in place.
    if (config)
        script().lastCreateConfig = *config;
    return script().createResult;
}

FAKE_EXPORT std::int32_t tn_engine_destroy()
{
    record("engine_destroy");
    return 0;
}

FAKE_EXPORT std::int32_t tn_engine_start(const char* idText)
{
    record("engine_start");
    // A null pointer becomes nullopt, which keeps it apart from an empty text; building a string
    // from null would be undefined.
    script().lastStartId = idText ? std::optional<std::string>(idText) : std::nullopt;
    return script().startResult;
}

FAKE_EXPORT std::int32_t tn_engine_stop()
{
    record("engine_stop");
    return 0;
}

FAKE_EXPORT std::int32_t tn_engine_configure(const TnConfig* config)
{
    record("engine_configure");
    if (config)
        script().lastConfigureConfig = *config;
    return 0;
}

FAKE_EXPORT std::int32_t tn_engine_get_reading(TnReading* out)
{
    record("engine_get_reading");
    // Unless the answer is 1, the caller's record stays untouched.
    if (script().readingResult == 1)
        *out = script().reading;
    return script().readingResult;
}

FAKE_EXPORT std::int32_t tn_engine_get_status(TnStatus* out)
{
    record("engine_get_status");
    // Success is 0 here, unlike the reading export, where it is 1.
    if (script().statusResult == 0)
        *out = script().status;
    return script().statusResult;
}

FAKE_EXPORT std::int32_t tn_engine_refresh_devices()
{
    record("engine_refresh_devices");
    return script().refreshResult;
}

#ifndef FAKE_PITCHWELL_WITHOUT_GET_DEVICE
FAKE_EXPORT std::int32_t tn_engine_get_device(std::int32_t index, TnDevice* out)
{
    record("engine_get_device");
    // The call is already recorded at this point, so an index outside the four slots still counts
    // as asked.
    if (index < 0 || index >= static_cast<std::int32_t>(script().devices.size()))
        return 0;
    const std::int32_t answer = script().deviceResults[static_cast<std::size_t>(index)];
    if (answer == 1)
        *out = script().devices[static_cast<std::size_t>(index)];
    return answer;
}
#endif
