#pragma once
// Take alignment: how many frames a recorded take lags behind the reference played while it was
// recorded, by a phase-transform weighted cross-correlation of block-averaged copies, a
// peak-to-sidelobe score, and a normalised refinement at the full rate. No state: calls may run on
// several threads at once.

#include "pitchwell.h"
#include "take_wav.h"

#include <cstdint>
#include <vector>

namespace pitchwell {

// The result record of both take-analysis exports.
using TakeResult = ::TaResult;

struct AlignOutcome {
    bool found = false;
    std::int64_t lagFrames = 0;
    double score = 0.0;
};

// One sample per complete block of `factor` samples, the block's float sum ÷ factor.
std::vector<float> decimateByAverage(const float* signal, std::size_t frames, int factor);

AlignOutcome alignTake(const float* reference, std::size_t referenceFrames, const float* take, std::size_t takeFrames,
                       int sampleRate, std::int64_t minLagFrames, std::int64_t maxLagFrames);

// The whole analysis behind the export: 0, −3 for null pointers, −14 for unreadable files or
// differing rates. The record is cleared first whenever `out` is not null.
int analyzeTake(TakeFileOps& ops, const char* referenceWav, const char* takeWav, std::int32_t refSkipMs,
                std::int32_t minLagMs, std::int32_t maxLagMs, TakeResult* out);

} // namespace pitchwell
