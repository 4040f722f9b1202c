/*
 * Checks the level tools in two layers: the limiter and the dither on plain doubles, then the
 * lifting of a take and the mastering of a mix, which both rewrite a WAV file in place. The file
 * tests write a WAV into a temporary home, run a tool and read the result back. A refused file
 * must give false and keep its bytes, and dither has to restart for each job so that equal input
 * gives equal output.
 */
#include "features/practice/dsp/mastering.h"

#include "support/temp_home.h"
#include "wav_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using wavfiles::Bytes;
using wavfiles::Samples;

// About 1 dB below full scale, since 20 × log10(0.891) is close to −1.
constexpr double kCeiling = 0.891;

class LevelTools : public TempHomeTest
{
protected:
    std::string file(const std::string& name) const { return home.path().toStdString() + "/" + name; }
};

TEST(Limiter, RampsDownAheadOfAPeakAndReleasesAfterIt)
{
    // Left spikes to 1.782 (needs gain 0.5) at frame 1,000; right holds 0.1 and shows the gain.
    std::vector<double> x;
    // Samples are interleaved, so frame f sits at 2f and 2f + 1. Both channels share one gain,
    // 0.891 / 1.782 = 0.5 at the spike, which is why the quiet right channel can reveal it.
    for (int f = 0; f < 5'000; ++f)
        x.insert(x.end(), {f == 1'000 ? 1.782 : 0.0, 0.1});
    limitLinkedInPlace(x, 2, 44'100, kCeiling);
    const auto gainAt = [&](int frame) { return x[2 * static_cast<std::size_t>(frame) + 1] / 0.1; };

    EXPECT_NEAR(x[2'000], kCeiling, 1e-12);
    EXPECT_NEAR(gainAt(1'000), 0.5, 1e-12);
    // 66 frames of attack at 44.1 kHz: the gain climbs 1/66 per frame back from the peak.
    EXPECT_NEAR(gainAt(990), 0.5 + 10.0 / 66, 1e-12);
    EXPECT_NEAR(gainAt(968), 0.5 + 32.0 / 66, 1e-12);
    // At 1/66 per frame a drop of 0.5 takes 33 frames, so the ramp leaves 1 at frame 967 and frame
    // 966 is untouched.
    EXPECT_DOUBLE_EQ(gainAt(966), 1.0);
    EXPECT_DOUBLE_EQ(gainAt(500), 1.0);
    // 50 ms release: after 2,205 frames a 1 − e^−1 share of the way back.
    EXPECT_NEAR(gainAt(1'000 + 2'205), 1.0 - 0.5 * std::exp(-1.0), 1e-4);
    EXPECT_LT(gainAt(1'001), gainAt(1'100));
}

TEST(Limiter, CloseOverPeaksKeepTheGainDownBetweenThem)
{
    std::vector<double> x(3'000, 0.1);
    x[1'000] = x[1'030] = 2.0;
    limitLinkedInPlace(x, 1, 44'100, kCeiling);
    // The steady 0.1 is far below the ceiling, so any value under it comes from the gain. The
    // peaks are 30 frames apart, so the second ramp is due before the slow release has finished.
    for (int f = 1'001; f < 1'030; ++f)
        ASSERT_LT(x[static_cast<std::size_t>(f)], 0.1 * 0.999) << f;
    EXPECT_NEAR(x[1'000], kCeiling, 1e-12);
    EXPECT_NEAR(x[1'030], kCeiling, 1e-12);
}

TEST(Limiter, NothingToDoWithoutAWholeFrame)
{
    // One sample in two channels is not a whole frame, so even 5.0 stays above the ceiling.
    std::vector<double> x{5.0};
    limitLinkedInPlace(x, 2, 44'100, kCeiling);
    EXPECT_EQ(x[0], 5.0);
    std::vector<double> quiet{0.5, -0.5};
    limitLinkedInPlace(quiet, 1, 44'100, kCeiling);
    EXPECT_EQ(quiet, (std::vector<double>{0.5, -0.5}));
}

TEST(Dither, IsTriangularOverOneLsbAndRestartsPerGenerator)
{
    TpdfDither a;
    std::vector<double> first;
    double sum = 0, below = 0;
    for (int i = 0; i < 100'000; ++i) {
        const double d = a.next();
        ASSERT_GT(d, -1.0);
        ASSERT_LT(d, 1.0);
        sum += d;
        below += std::abs(d) < 0.5;
        if (i < 10)
            first.push_back(d);
    }
    EXPECT_NEAR(sum / 100'000, 0.0, 0.01);
    EXPECT_NEAR(below / 100'000, 0.75, 0.01); // a triangle holds 3/4 of its mass within half its width
    // A new generator repeats the same sequence, which lets two runs over equal files end in equal
    // bytes.
    TpdfDither b;
    for (const double d : first)
        EXPECT_EQ(b.next(), d);
}

TEST_F(LevelTools, QuietTakeIsLiftedByAtMost6_5)
{
    const auto path = file("take.wav");
    // The RMS of a sine is its amplitude over √2, so this take sits at 0.005 and the full lift
    // brings it to 0.005 × 6.5 = 0.0325.
    wavfiles::writeWav(path, wavfiles::sine(440, 0.005 * std::sqrt(2.0), 44'100));
    ASSERT_TRUE(liftTakeLevelInPlace(path));
    const auto out = wavfiles::readWav(path);
    EXPECT_NEAR(wavfiles::rms(out->samples), 0.0325, 0.0325 * 0.01);
}

TEST_F(LevelTools, LoudEnoughTakeKeepsItsLevelButIsRedithered)
{
    const auto path = file("take.wav");
    const Samples in = wavfiles::sine(440, 0.2 * std::sqrt(2.0), 44'100);
    wavfiles::writeWav(path, in);
    ASSERT_TRUE(liftTakeLevelInPlace(path));
    const Samples out = wavfiles::readWav(path)->samples;
    ASSERT_EQ(out.size(), in.size());
    int changed = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // x × 32,767 / 32,768 plus at most one LSB of dither.
        ASSERT_LE(std::abs(out[i] - in[i] * 32767.0 / 32768.0), 1.0 + 0.5) << i;
        changed += out[i] != in[i];
    }
    // With a gain of 1 the dither still has to reach the file, so many samples must differ from
    // the input.
    EXPECT_GT(changed, 1000);
}

TEST_F(LevelTools, MasteredSquareBurstStaysUnderTheTruePeakCeiling)
{
    const auto path = file("mix.wav");
    Samples burst(44'100, 0);
    // Flips between the two extremes every 40 samples, so each edge is a full-scale jump where a
    // curve through the samples overshoots them.
    for (std::size_t i = 10'000; i < 20'000; ++i)
        burst[i] = (i / 40) % 2 ? 32'767 : -32'768;
    wavfiles::writeWav(path, burst);
    ASSERT_TRUE(masterWavInPlace(path));
    const Samples out = wavfiles::readWav(path)->samples;
    EXPECT_LE(wavfiles::peakOf(out), 29'196); // round(0.891 × 32,767 + 1)
    // The cubic overshoots a square's edges by 14 % (1 + t² − t³ at t = 0.75), so the guard takes the
    // limited burst down by that much more.
    EXPECT_NEAR(wavfiles::peakOf(out), 0.891 / 1.140625 * 32'767, 2);
}

TEST_F(LevelTools, MasteringKeepsStereoAndItsChannelCount)
{
    const auto path = file("mix.wav");
    // Right is half of left, and samples 100 and 101 compared below are the two channels of frame
    // 50, so a gain that differed between them would show.
    Samples stereo;
    for (const std::int16_t s : wavfiles::sine(220, 0.05, 22'050))
        stereo.insert(stereo.end(), {s, static_cast<std::int16_t>(s / 2)});
    wavfiles::writeWav(path, stereo, 48'000, 2);
    ASSERT_TRUE(masterWavInPlace(path));
    const auto out = wavfiles::readWav(path);
    EXPECT_EQ(out->channels, 2);
    EXPECT_EQ(out->rate, 48'000);
    ASSERT_EQ(out->samples.size(), stereo.size());
    // Gain 4 (the most the polish gives) on both channels alike.
    for (const std::size_t i : {100, 101})
        EXPECT_NEAR(out->samples[i] / static_cast<double>(stereo[i]), 4.0 * 32767 / 32768, 0.01) << i;
}

TEST_F(LevelTools, IdenticalJobsWriteIdenticalBytes)
{
    Samples loud = wavfiles::sine(100, 0.9, 44'100);
    wavfiles::writeWav(file("a.wav"), loud);
    wavfiles::writeWav(file("b.wav"), loud);
    ASSERT_TRUE(masterWavInPlace(file("a.wav")));
    ASSERT_TRUE(masterWavInPlace(file("b.wav")));
    EXPECT_EQ(wavfiles::readBytes(file("a.wav")), wavfiles::readBytes(file("b.wav")));
}

TEST_F(LevelTools, FilesWithoutSoundOrFormatAreLeftAlone)
{
    // The entries fail for different reasons: no level to raise, no whole frame, zero channels, a
    // rate of 1 Hz, or samples that are not 16-bit.
    const std::vector<std::pair<const char*, Bytes>> files{
        {"silence", buildWav(44'100, 1, std::span<const std::int16_t>(Samples(44'100, 0)))},
        {"noFrames", buildWav(44'100, 1, std::span<const std::int16_t>(Samples{}))},
        {"halfAStereoFrame", buildWav(44'100, 2, std::span<const std::int16_t>(Samples{1000}))},
        {"noChannels", wavfiles::craftedWav(0, 44'100, 16, wavfiles::sine(440, 0.01, 1000))},
        {"oneHz", wavfiles::craftedWav(1, 1, 16, wavfiles::sine(440, 0.01, 1000))},
        {"eightBit", wavfiles::craftedWav(1, 44'100, 8, wavfiles::sine(440, 0.01, 1000))},
    };
    for (const auto& [name, bytes] : files) {
        const auto path = file("take.wav");
        wavfiles::writeBytes(path, bytes);
        EXPECT_FALSE(liftTakeLevelInPlace(path)) << name;
        EXPECT_FALSE(masterWavInPlace(path)) << name;
        // Read back after both tools have run, so neither may have altered the file.
        EXPECT_EQ(wavfiles::readBytes(path), bytes) << name;
    }
    EXPECT_FALSE(masterWavInPlace(file("missing.wav")));
    // Refusing an absent file must not leave a new one behind.
    EXPECT_FALSE(std::filesystem::exists(file("missing.wav")));
}

} // namespace
