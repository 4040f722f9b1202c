#pragma once

// The latency probe's maths: six short beeps to play, the onsets found in what the microphone
// heard, and the round trip read from them. Plain C++ (no Qt).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct ProbeResult {
    int compMs = 0;
    int matched = 0;
    double spreadMs = 0.0;
};

inline constexpr int kProbeSampleRate = 44'100;
inline constexpr int kProbeSamples = 220'500;
inline constexpr int kProbeBeepMs[] = {600, 1150, 1900, 2500, 3350, 4050};

// The probe signal: 5 s of little-endian 16-bit mono PCM at 44,100 Hz, silent but for the beeps.
std::vector<std::uint8_t> buildProbeWavPcm();
// Onset times in ms, ascending: 1-ms frames, gated by the loudest and the 20th-percentile frame,
// one onset per 220 ms at most.
std::vector<double> detectOnsetsMs(std::span<const std::int16_t> samples, int sampleRate);
// The lag of the beeps behind where the anchor places them, from the densest 60-ms cluster of
// candidates of at least 3 distinct beeps; none without one.
std::optional<ProbeResult> estimateLatency(std::span<const std::int16_t> samples, int maxMs, int sampleRate,
    double anchorMs);
