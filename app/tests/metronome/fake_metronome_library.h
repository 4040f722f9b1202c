#pragma once
// The test-only stand-in for the native library's metronome: its mn_ exports answer what the test
// scripted and record how they were called. Tests reach the script through the extra export
// fake_metronome_script(), which answers a FakeMetronomeScript*.

#include "pitchwell.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FakeMetronomeScript {
    std::int32_t version = 1;
    std::int32_t createResult = 0;
    std::int32_t startResult = 0;
    std::int32_t snapshotResult = 0; // 1: `snapshot` is copied out
    MnSnapshot snapshot{};
    std::int32_t refreshResult = 0;
    std::array<MnDevice, 4> devices{};
    std::array<std::int32_t, 4> deviceResults{}; // per index; 1 copies the device out

    // Export names without their "mn_" prefix, in call order.
    std::vector<std::string> calls;
    std::optional<std::string> lastId; // of mn_start / mn_select_device; none: a null pointer
    MnConfig lastConfig{};             // of mn_start / mn_configure
    std::int64_t lastTempo = 0;
};

inline constexpr const char* kFakeMetronomeScriptExport = "fake_metronome_script";
