#pragma once

// The records a SoundFont render is made of: plain values copied to the synthesiser's worker.

#include <cstdint>
#include <map>
#include <vector>

// One note. A velocity or length below 1 plays nothing; a velocity above 127 plays as 127.
// Channels and programs follow General MIDI counted from 0 (9 is the percussion channel).
struct SfNote {
    int channel = 0;
    int key = 60;
    int velocity = 100;
    std::int64_t start = 0;  // first sample, from the start of the render
    std::int64_t length = 0; // samples from note-on to note-off

    bool operator==(const SfNote&) const = default;
};

// Every caller lets notes ring this long past the musical length (0.5 s).
inline constexpr std::int64_t kSfTail = 22'050;

// A render longer than this (30 minutes) is refused rather than risking the process's memory.
inline constexpr std::int64_t kSfMaxRenderSamples = std::int64_t{44'100} * 60 * 30;

// One render request. The answer holds frames + tail samples rounded up to a multiple of 64.
struct SfRenderJob {
    std::vector<SfNote> notes{};
    std::map<int, int> programs{}; // channel → program (on channel 9: the drum kit)
    std::int64_t frames = 0;
    std::int64_t tail = kSfTail;
};
