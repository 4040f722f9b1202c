#pragma once
// The test-only stand-in for the native library's take device and take analysis: its sd_ and ta_
// exports answer what the test scripted and record how they were called. Tests reach the script
// through the extra export fake_take_script(), which answers a FakeTakeScript*.

#include "pitchwell.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FakeTakeScript {
    std::int32_t sdVersion = 1;
    std::int32_t taVersion = 1;
    std::int32_t createResult = 0;
    std::int32_t startResult = 0;
    std::int64_t stopResult = 0;
    std::int32_t stateResult = 0;
    SdState state{};
    double latencyMs = -1.0;
    std::int32_t backend = 7;
    // sd_find_input_by_name: the one input it knows and its id text.
    std::string inputName;
    std::string inputId;

    std::int32_t analyzeResult = 0;
    std::int32_t cleanResult = 0;
    TaResult result{};
    // ta_clean overwrites the take with these bytes before it answers (none: leaves it).
    std::optional<std::string> cleanWrites;

    // Export names without their family prefix, in call order.
    std::vector<std::string> calls;
    std::optional<std::string> lastBacking; // of sd_start; none: a null pointer
    std::optional<std::string> lastInputId;
    std::string lastTake;
    std::int32_t lastOffsetMs = 0;
    std::string lastReference;
    std::int32_t lastSkipMs = 0;
    std::int32_t lastMinLagMs = 0;
    std::int32_t lastMaxLagMs = 0;
    std::int64_t lastLagFrames = 0;
};

inline constexpr const char* kFakeTakeScriptExport = "fake_take_script";
