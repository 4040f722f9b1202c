#pragma once
// Bleed cleaning: the reference's leak into a take is modelled as a 2048-tap filter from the
// time-aligned (and, under slow clock drift, resampled) reference, solved by regularised least
// squares over the whole take and subtracted. No state: calls may run on several threads at once.

#include "take_align.h"
#include "take_wav.h"

#include <cstdint>
#include <vector>

namespace pitchwell {

struct DriftPoint {
    double position;
    double offset;
};

// The reference at a fractional position; neighbours outside the signal count as 0.
float catmullRomAt(const float* signal, std::size_t frames, double position);

// Residual delays of the take in windows over it; `scale` > 0 reads the reference resampled.
std::vector<DriftPoint> measureDriftPoints(const float* reference, std::size_t referenceFrames, const float* take,
                                           std::size_t takeFrames, std::int64_t lagFrames, double scale = 0.0);

// The upper-middle pairwise slope; 0 for fewer than 3 points.
double theilSenSlope(const std::vector<DriftPoint>& points);

// The drift g to correct, or 0 when no correction should be made.
double estimateDrift(const float* reference, std::size_t referenceFrames, const float* take, std::size_t takeFrames,
                     std::int64_t lagFrames);

// T + λI for the symmetric Toeplitz matrix with first row `rxx` (2048 entries), applied by FFT.
class ToeplitzOperator {
public:
    ToeplitzOperator(const std::vector<double>& rxx, double lambda);
    std::vector<double> apply(const std::vector<double>& x) const;

private:
    std::vector<double> m_re;
    std::vector<double> m_im;
    double m_lambda;
};

std::vector<double> solveConjugateGradient(const ToeplitzOperator& op, const std::vector<double>& rxy);

struct BleedOutcome {
    enum Kind { Refused, Silent, Cleaned } kind = Refused;
    double reductionDb = 0.0;
};

// Cleans `take` in place. `forceNoDrift` turns the drift correction off (for comparisons).
BleedOutcome cancelBleed(const std::vector<float>& reference, std::vector<float>& take, std::int64_t lagFrames,
                         bool forceNoDrift = false);

// The whole cleaning behind the export: 0, −3 for null pointers or input the canceller refuses,
// −14 for unreadable files, differing rates or a failed rewrite. A silent reference or a pass that
// removed nothing leaves the file untouched (the latter answers 0 with `ok` 0).
int cleanTake(TakeFileOps& ops, const char* referenceWav, const char* takeWav, std::int32_t refSkipMs,
              std::int64_t lagFrames, TakeResult* out);

} // namespace pitchwell
