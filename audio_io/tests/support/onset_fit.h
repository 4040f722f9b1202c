#pragma once
// For rig tests that find known clicks in a recording of the sink's monitor: where a click's
// attack fits the recording best near a rough onset, and how loud it was recorded.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <span>
#include <vector>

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

struct ClickOnset {
    std::int64_t frame = 0;
    bool accented = false;
    double gain = 0; // of the better fitting click
};

// The clicks in mono[from, to) of a recording that is quiet before `from`: each the first frame
// louder than 0.002 after at least 10 ms of quiet, refined by fitting both clicks; the one that
// fits better tells whether it was the accent.
inline std::vector<ClickOnset> findClickOnsets(std::span<const float> mono, std::size_t from, std::size_t to,
                                               std::span<const float> normal, std::span<const float> accent, int rate)
{
    std::vector<ClickOnset> onsets;
    auto quiet = static_cast<std::size_t>(rate);
    for (std::size_t i = from; i < std::min(to, mono.size()); ++i) {
        if (std::fabs(mono[i]) < 0.002f) {
            ++quiet;
            continue;
        }
        if (quiet >= static_cast<std::size_t>(rate / 100)) {
            const auto rough = static_cast<std::int64_t>(i) - 1;
            const OnsetFit n = bestFit(mono, rough, normal);
            const OnsetFit a = bestFit(mono, rough, accent);
            onsets.push_back(a.gain > n.gain ? ClickOnset{a.at, true, a.gain} : ClickOnset{n.at, false, n.gain});
        }
        quiet = 0;
    }
    return onsets;
}

} // namespace rigtest
