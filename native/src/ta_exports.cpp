// The take-analysis exports: stateless, so several workers may call them at once.

#include "pitchwell.h"
#include "take_align.h"
#include "take_clean.h"

extern "C" {

// Limits and skip are in milliseconds and become frames at the take's rate. PW_OK only means the
// analysis ran; the record's ok field tells whether a lag was found.
PW_EXPORT int32_t ta_analyze(const char* referenceWav, const char* takeWav, int32_t refSkipMs, int32_t minLagMs,
                             int32_t maxLagMs, TaResult* out)
{
    return pitchwell::analyzeTake(pitchwell::TakeFileOps::posix(), referenceWav, takeWav, refSkipMs, minLagMs,
                                  maxLagMs, out);
}

// Takes the lag in frames, unlike the millisecond limits above.
PW_EXPORT int32_t ta_clean(const char* referenceWav, const char* takeWav, int32_t refSkipMs, int64_t lagFrames,
                           TaResult* out)
{
    return pitchwell::cleanTake(pitchwell::TakeFileOps::posix(), referenceWav, takeWav, refSkipMs, lagFrames, out);
}

} // extern "C"
