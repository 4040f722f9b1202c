// tn_offline_process: argument checks, the channel average and the reading of a whole buffer.

#include "support/tuner_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using native_test::sine;

namespace {

// Gives tn_offline_process whole buffers of synthetic tones and checks its three answers: -3 for
// bad arguments, 0 for too few frames and 1 with a filled reading. This helper fills a record with
// a byte pattern and untouched() compares against it, which shows that a refused call wrote
// nothing. Later tests use a plain tone as the yardstick and compare other channel layouts, rates
// and damaged samples with it. Each call stands alone, with no state carried between tests.
TnReading marked()
{
    TnReading r;
    std::memset(&r, 0x5A, sizeof r);
    return r;
}

// Compares all bytes of the record, so a write to a single field is enough to fail it.
bool untouched(const TnReading& r)
{
    const TnReading m = marked();
    return std::memcmp(&r, &m, sizeof r) == 0;
}

TEST(OfflineProcess, BadArgumentsAnswerMinus3AndLeaveTheOutputAlone)
{
    const std::vector<float> tone = sine(440, 0.5, 44100, 44100, 2);
    struct Case {
        const char* what;
        const float* samples;
        int frames;
        unsigned channels;
        bool nullOut;
    };
    const Case cases[] = {
        {"null samples", nullptr, 44100, 1, false},
        {"null output", tone.data(), 44100, 1, true},
        {"zero frames", tone.data(), 0, 1, false},
        {"negative frames", tone.data(), -1, 1, false},
        {"zero channels", tone.data(), 44100, 0, false},
        {"33 channels", tone.data(), 1000, 33, false},
    };
    for (const Case& c : cases) {
        TnReading out = marked();
        EXPECT_EQ(tn_offline_process(nullptr, c.samples, c.frames, c.channels, 44100, c.nullOut ? nullptr : &out), -3)
            << c.what;
        EXPECT_TRUE(untouched(out)) << c.what;
    }
}

TEST(OfflineProcess, LessThanOneWindowAnswersZero)
{
    const std::vector<float> tone = sine(440, 0.5, 44100, 1000);
    TnReading out = marked();
    // Too short is not an argument error: the answer is 0, not -3, and the output is left alone
    // just the same.
    EXPECT_EQ(tn_offline_process(nullptr, tone.data(), 1000, 1, 44100, &out), 0);
    EXPECT_TRUE(untouched(out));
}

TEST(OfflineProcess, OneSecondOfA440HzSine)
{
    const std::vector<float> tone = sine(440, 0.5, 44100, 44100);
    TnReading out = marked();
    ASSERT_EQ(tn_offline_process(nullptr, tone.data(), 44100, 1, 44100, &out), 1);
    EXPECT_NEAR(out.frequencyHz, 440, 0.1);
    EXPECT_EQ(out.midiNote, 69);
    EXPECT_EQ(out.octave, 4);
    EXPECT_EQ(out.signalState, 3);
    EXPECT_EQ(out.sequence, 42);
    // 998458 µs is frame 44032 at 44100 Hz, 68 frames before the end, so the reading returned is a
    // late one and not the first.
    EXPECT_EQ(out.timestampUs, 998458);
    EXPECT_EQ(out.clipped, 0);
}

TEST(OfflineProcess, ChannelsAreAveragedBeforeTheAnalysis)
{
    const std::vector<float> mono = sine(440, 0.5, 44100, 44100);
    TnReading fromMono{};
    ASSERT_EQ(tn_offline_process(nullptr, mono.data(), 44100, 1, 44100, &fromMono), 1);

    // The same tone on both of two channels averages back to the mono input, bit for bit; on 32
    // channels the single-precision sum rounds a little.
    const std::vector<float> stereo = sine(440, 0.5, 44100, 44100, 2);
    TnReading fromStereo{};
    ASSERT_EQ(tn_offline_process(nullptr, stereo.data(), 44100, 2, 44100, &fromStereo), 1);
    EXPECT_EQ(std::memcmp(&fromMono, &fromStereo, sizeof fromMono), 0);
    const std::vector<float> wide = sine(440, 0.5, 44100, 44100, 32);
    TnReading fromWide{};
    ASSERT_EQ(tn_offline_process(nullptr, wide.data(), 44100, 32, 44100, &fromWide), 1);
    EXPECT_EQ(fromWide.sequence, fromMono.sequence);
    EXPECT_NEAR(fromWide.frequencyHz, fromMono.frequencyHz, 1e-3);
    EXPECT_NEAR(fromWide.level, fromMono.level, 1e-6);

    // Left and right in antiphase cancel: the analysis hears silence.
    std::vector<float> antiphase = sine(440, 0.5, 44100, 44100, 2);
    // The right sample is the exact negative of the left, so each average is zero. The call still
    // answers 1, with note -1 and state 0 for silence.
    for (std::size_t f = 0; f < 44100; ++f)
        antiphase[2 * f + 1] = -antiphase[2 * f];
    TnReading cancelled{};
    ASSERT_EQ(tn_offline_process(nullptr, antiphase.data(), 44100, 2, 44100, &cancelled), 1);
    EXPECT_EQ(cancelled.midiNote, -1);
    EXPECT_EQ(cancelled.signalState, 0);
    EXPECT_EQ(cancelled.frequencyHz, 0);

    // A tone on one of two channels is heard at half its level.
    std::vector<float> leftOnly(2 * 44100, 0.0f);
    for (std::size_t f = 0; f < 44100; ++f)
        leftOnly[2 * f] = mono[f];
    TnReading half{};
    ASSERT_EQ(tn_offline_process(nullptr, leftOnly.data(), 44100, 2, 44100, &half), 1);
    EXPECT_EQ(half.midiNote, 69);
    // The average of 0.5 and 0 halves the peak to 0.25, while the pitch is unaffected.
    EXPECT_NEAR(half.level, 0.25, 0.001);
}

TEST(OfflineProcess, ConfigurationAndRateAreChecked)
{
    const std::vector<float> tone = sine(440, 0.5, 48000, 48000);
    TnReading byDefault{};
    ASSERT_EQ(tn_offline_process(nullptr, tone.data(), 48000, 1, 48000, &byDefault), 1);

    // A rate outside 8000..384000 Hz is taken as 48000, and NaN fields take their defaults.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const TnConfig broken{nan, nan, nan, nan, 500, 7};
    // One rate below the range, one above it and NaN, which fails every ordered comparison and so
    // needs catching too. The tone was made at 48000, so the substituted rate must reproduce the
    // default reading byte for byte.
    for (const double rate : {500.0, 400000.0, nan}) {
        TnReading out{};
        ASSERT_EQ(tn_offline_process(&broken, tone.data(), 48000, 1, rate, &out), 1) << rate;
        EXPECT_EQ(std::memcmp(&out, &byDefault, sizeof out), 0) << rate;
    }

    const TnConfig a442{442, 55, 1200, 5, -1, 0};
    TnReading out{};
    ASSERT_EQ(tn_offline_process(&a442, tone.data(), 48000, 1, 48000, &out), 1);
    // Against a 442 Hz reference, 440 Hz lies 1200 × log2(440 / 442) = -7.85 cents off.
    EXPECT_NEAR(out.cents, -7.85, 0.2);
    EXPECT_NEAR(out.referenceHz, 442, 1e-9);
}

TEST(OfflineProcess, WildSamplesAreTamedBeforeTheAnalysis)
{
    std::vector<float> tone = sine(440, 0.5, 44100, 44100);
    // Puts NaN into 45 samples spread over the whole second, so the late part of the buffer is hit
    // as well. One that got through would spread into the sums and the level.
    for (std::size_t i = 0; i < tone.size(); i += 997)
        tone[i] = std::numeric_limits<float>::quiet_NaN();
    tone[5000] = std::numeric_limits<float>::infinity();
    // Placed near the end so that the last reading still contains it; the infinity at 5000 lies
    // far earlier.
    tone[44000] = 1e30f;
    TnReading out{};
    ASSERT_EQ(tn_offline_process(nullptr, tone.data(), 44100, 1, 44100, &out), 1);
    EXPECT_EQ(out.midiNote, 69);
    EXPECT_EQ(out.level, 1) << "a sample beyond 4 clamps to 4, the level to 1";
    EXPECT_EQ(out.clipped, 1);
    EXPECT_TRUE(std::isfinite(out.levelDb));
}

} // namespace
