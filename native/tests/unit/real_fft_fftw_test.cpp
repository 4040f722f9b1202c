// Our real FFT against FFTW, the oracle, for every power-of-two size the library uses, and the
// seam: with FFTW installed behind it the take alignment gives the same answer.

#include "support/fftw_real_fft.h"

#include "real_fft.h"
#include "take_align.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Checks the library's real FFT in two ways. The first test transforms random input with both
// implementations, compares the spectra and requires each inverse to return the original samples.
// The second runs the take alignment once with the built-in transform and once with FFTW installed
// in its place, and expects the same lag and nearly the same score. Fixed random seeds keep the
// input repeatable.
TEST(RealFftAgainstFftw, ForwardAndScaledInverseForEverySize)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int size = 4; size <= (1 << 19); size <<= 1) {
        SCOPED_TRACE(size);
        std::vector<double> in(static_cast<std::size_t>(size));
        for (double& v : in)
            v = value(rng);
        // A real signal has a mirrored spectrum, so size / 2 + 1 bins from zero to the half-rate
        // bin are enough.
        const std::size_t bins = static_cast<std::size_t>(size / 2 + 1);
        std::vector<double> re(bins), im(bins), oracleRe(bins), oracleIm(bins), back(in.size()), oracleBack(in.size());

        pitchwell::RealFft ours;
        ours.prepare(size);
        ours.forward(in.data(), re.data(), im.data());
        fftw_oracle::FftwRealFft oracle(size);
        oracle.forward(in.data(), oracleRe.data(), oracleIm.data());

        // Errors of a correct FFT grow like log2(N) × ε × √N × |x|: 1e-12 × √N leaves ample room.
        const double tolerance = 1e-12 * std::sqrt(static_cast<double>(size));
        double worst = 0.0;
        for (std::size_t k = 0; k < bins; ++k)
            worst = std::max({worst, std::fabs(re[k] - oracleRe[k]), std::fabs(im[k] - oracleIm[k])});
        EXPECT_LT(worst, tolerance);

        // Each inverse is fed its own forward result and measured against the input, so an error
        // in one cannot hide behind the other.
        ours.inverse(re.data(), im.data(), back.data());
        oracle.inverse(oracleRe.data(), oracleIm.data(), oracleBack.data());
        double worstBack = 0.0;
        for (std::size_t i = 0; i < in.size(); ++i)
            worstBack = std::max({worstBack, std::fabs(back[i] - in[i]), std::fabs(oracleBack[i] - in[i])});
        EXPECT_LT(worstBack, 1e-13) << "the inverse is scaled by 1/N";
    }
}

TEST(RealFftSeam, AlignmentThroughFftwGivesTheSameAnswer)
{
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    std::vector<float> reference(44100 * 2);
    for (float& v : reference)
        v = noise(rng);
    std::vector<float> take(reference.size(), 0.0f);
    // The take is the reference at half level, 1000 frames late and silent before that, so the lag
    // to find is exactly 1000.
    for (std::size_t i = 1000; i < take.size(); ++i)
        take[i] = 0.5f * reference[i - 1000];

    const pitchwell::AlignOutcome ours =
        pitchwell::alignTake(reference.data(), reference.size(), take.data(), take.size(), 44100, 0, 17640);
    pitchwell::AlignOutcome viaFftw;
    {
        // FFTW stays installed only while this object lives; the inner block ends that before the
        // checks and before later tests.
        fftw_oracle::ScopedFftw fftw;
        viaFftw = pitchwell::alignTake(reference.data(), reference.size(), take.data(), take.size(), 44100, 0, 17640);
    }
    EXPECT_TRUE(ours.found);
    EXPECT_EQ(ours.lagFrames, 1000);
    EXPECT_EQ(viaFftw.found, ours.found);
    EXPECT_EQ(viaFftw.lagFrames, ours.lagFrames);
    EXPECT_NEAR(viaFftw.score, ours.score, 1e-6 * ours.score);
}

} // namespace
