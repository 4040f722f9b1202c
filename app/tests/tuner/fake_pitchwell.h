#pragma once
// The test-only stand-in for the native library: its tuner exports answer what the test scripted
// and record how they were called. Tests reach the script through the extra export
// fake_pitchwell_script(), which answers a FakePitchwellScript*.

#include "pitchwell.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FakePitchwellScript {
    std::int32_t version = 1;
    std::int32_t createResult = 0;
    std::int32_t startResult = 0;
    std::int32_t readingResult = 0; // 1: `reading` is copied out
    TnReading reading{};
    std::int32_t statusResult = 0; // 0: `status` is copied out
    TnStatus status{};
    std::int32_t refreshResult = 0;
    std::array<TnDevice, 4> devices{};
    std::array<std::int32_t, 4> deviceResults{}; // per index; 1 copies the device out

    // Export names without their "tn_" prefix, in call order.
    std::vector<std::string> calls;
    std::optional<std::string> lastStartId; // none: started with a null pointer
    TnConfig lastCreateConfig{};
    TnConfig lastConfigureConfig{};
};

inline constexpr const char* kFakePitchwellScriptExport = "fake_pitchwell_script";
