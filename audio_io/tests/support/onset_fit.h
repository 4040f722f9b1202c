#pragma once
// For rig tests that find known clicks in a recording of the sink's monitor: where a click's
// attack fits the recording best near a rough onset, and how loud it was recorded.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace rigtest {

struct OnsetFit {
    std::int64_t at = 0;
    double gain = -1e9; // the recording ÷ the sample, least squares over the compared frames
};

// The onset within ±4 frames of `rough` where the first 600 frames of `sample` fit the mono
// recording best, and the gain they were recorded at.
inline OnsetFit bestFit(std::span<const float> rec, std::int64_t rough, std::span<const float> sample)
{
    OnsetFit best{rough, -1e9};
    const std::size_t span = std::min<std::size_t>(sample.size(), 600);
    double energy = 0;
    for (std::size_t i = 0; i < span; ++i)
        energy += double(sample[i]) * sample[i];
    for (std::int64_t at = rough - 4; at <= rough + 4; ++at) {
        if (at < 0 || static_cast<std::size_t>(at) + span > rec.size())
            continue;
        double dot = 0;
        for (std::size_t i = 0; i < span; ++i)
            dot += double(rec[static_cast<std::size_t>(at) + i]) * sample[i];
        if (dot / energy > best.gain)
            best = {at, dot / energy};
    }
    return best;
}

} // namespace rigtest
