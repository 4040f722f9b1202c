/*
 * Checks the beep signal used to measure audio latency, the detector that finds onsets in a
 * recording, and the estimate of the lag. The tests run on computed 16-bit samples at 44,100 Hz,
 * so they need no audio device. The probe's own bytes are decoded into samples; the detector gets
 * square waves painted over a quiet floor, and the estimator gets real beeps copied to later
 * places.
 */
#include "features/practice/dsp/latency_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;

// Joins the byte pairs low byte first: 0x34, 0x12 becomes 0x1234.
Samples probeSignal()
{
    const std::vector<std::uint8_t> pcm = buildProbeWavPcm();
    Samples s(pcm.size() / 2);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = std::int16_t(pcm[2 * i] | (pcm[2 * i + 1] << 8));
    return s;
}

// A square wave of amplitude level (its RMS) from..to ms.
void burst(Samples& s, double fromMs, double toMs, int level)
{
    // Samples are overwritten, not added, so a later burst replaces the floor beneath it. The end
    // is clipped to the buffer.
    for (long long i = std::llround(fromMs * 44.1); i < std::llround(toMs * 44.1) && i < (long long)s.size(); ++i)
        s[std::size_t(i)] = std::int16_t((i % 2) ? level : -level);
}

TEST(LatencyProbeSignal, SixBeepsInFiveSecondsOfSilence)
{
    const std::vector<std::uint8_t> pcm = buildProbeWavPcm();
    // 5 s of 44,100 samples at two bytes each.
    ASSERT_EQ(pcm.size(), 441'000u);
    const Samples s = probeSignal();
    std::size_t loud = 0;
    for (int b : kProbeBeepMs) {
        // The beep at 600 ms starts at sample 26,460; the 529 samples counted from there are about
        // 12 ms.
        const std::size_t start = std::size_t(b) * 44100 / 1000;
        EXPECT_EQ(s[start], 0) << b;
        EXPECT_NE(s[start + 5], 0) << b;
        for (std::size_t j = 0; j < 529; ++j)
            loud += s[start + j] != 0 ? 1 : 0;
    }
    std::size_t nonZero = 0;
    for (std::int16_t v : s)
        nonZero += v != 0 ? 1 : 0;
    EXPECT_EQ(nonZero, loud) << "nothing sounds outside the beeps";
}

TEST(LatencyProbeOnsets, GateThresholdAndRefractoryTime)
{
    // One sample short of the 22,050 that make half a second.
    EXPECT_TRUE(detectOnsetsMs(Samples(22049, 5000), 44100).empty()) << "under half a second";
    Samples quiet(44100, 0);
    burst(quiet, 100, 200, 80);
    EXPECT_TRUE(detectOnsetsMs(quiet, 44100).empty()) << "loudest frame below 90";

    // Floor 100 and peak 1,000: the threshold is 560, so a 550 swell is no onset.
    Samples s(2 * 44100);
    burst(s, 0, 2000, 100);
    burst(s, 300, 320, 550);
    burst(s, 700, 720, 1000);
    burst(s, 800, 820, 1000); // 100 ms later: the same onset
    burst(s, 1200, 1220, 1000);
    const std::vector<double> onsets = detectOnsetsMs(s, 44100);
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_NEAR(onsets[0], 700, 1.5);
    EXPECT_NEAR(onsets[1], 1200, 1.5);
}

// Copies each named beep shiftMs later into six seconds of silence: with a shift of 345, the beep
// at 600 ms lands at 945 ms.
Samples capture(double shiftMs, std::initializer_list<int> beeps)
{
    const Samples probe = probeSignal();
    Samples out(6 * 44100, 0);
    for (int b : beeps) {
        const std::size_t from = std::size_t(b) * 44100 / 1000;
        const std::size_t to = std::size_t(std::llround((b + shiftMs) * 44.1));
        for (std::size_t j = 0; j < 529; ++j)
            out[to + j] = probe[from + j];
    }
    return out;
}

TEST(LatencyProbeEstimate, TheBeepsLagBehindWhereTheAnchorPutsThem)
{
    const auto all = {600, 1150, 1900, 2500, 3350, 4050};
    // The shift is 345 ms, of which the last argument accounts for 250, leaving 95.
    const auto found = estimateLatency(capture(250 + 95, all), 400, 44100, 250);
    ASSERT_TRUE(found.has_value());
    EXPECT_NEAR(found->compMs, 95, 1);
    EXPECT_EQ(found->matched, 6);
    EXPECT_LT(found->spreadMs, 2);

    EXPECT_FALSE(estimateLatency(capture(250 + 460, all), 400, 44100, 250).has_value()) << "more than 450 ms late";
    EXPECT_FALSE(estimateLatency(capture(95, {600, 1150}), 400, 44100, 0).has_value()) << "two beeps only";
}

} // namespace
