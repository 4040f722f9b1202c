/*
 * Checks generated WAV bytes and the raw piano signal against fixed expected values. Small readers
 * turn the bytes back into numbers, so the header and sample checks do not depend on the
 * production parser, which is tried separately on the instruments' output. The tests follow a
 * sound from pitch to string period, through partials, attack and closing fade, to 16-bit
 * encoding; note naming stands apart. They share no state.
 */
#include "core/tone/tone_synthesis.h"

#include "core/audio/wav_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at)
{
    // The top byte is widened to unsigned before the shift, because 0x80 or more moved up by 24
    // bits does not fit in an int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint16_t u16At(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::int16_t sampleAt(const std::vector<std::uint8_t>& wav, std::size_t i)
{
    // Samples follow the 44-byte header at two bytes apiece. The signed cast brings back negative
    // values: 0xFFFF reads as -1.
    return static_cast<std::int16_t>(u16At(wav, 44 + 2 * i));
}

TEST(ToneSynthesis, GuitarAt440HasTheDocumentedLayout)
{
    const std::vector<std::uint8_t> wav = guitarWav(440);
    // 1.4 s at 44,100 Hz is 61,740 samples, so 123,480 data bytes plus 44 of header. A wrong size
    // ends the test here, before the reads below index into the buffer.
    ASSERT_EQ(wav.size(), 123'524u);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    // The RIFF size leaves out its own field and the tag before it: 123,524 - 8.
    EXPECT_EQ(u32At(wav, 4), 123'516u);
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(u32At(wav, 16), 16u);
    EXPECT_EQ(u16At(wav, 20), 1);
    EXPECT_EQ(u16At(wav, 22), 1);
    EXPECT_EQ(u32At(wav, 24), 44'100u);
    EXPECT_EQ(u32At(wav, 28), 88'200u);
    EXPECT_EQ(u16At(wav, 32), 2);
    EXPECT_EQ(u16At(wav, 34), 16);
    EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
    EXPECT_EQ(u32At(wav, 40), 123'480u);
    EXPECT_EQ(sampleAt(wav, 61'739), 0);
}

TEST(ToneSynthesis, EveryInstrumentHasItsLengthEndsSilentAndRepeatsItself)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> (*make)(double);
        std::size_t samples;
    };
    // Counts are seconds times 44,100, so the banjo's 48,510 is 1.1 s. The piano goes through
    // lambdas because it also takes a length, which the one-argument pointer type cannot carry.
    const Case cases[] = {
        {"guitar", guitarWav, 61'740},
        {"banjo", banjoWav, 48'510},
        {"mandolin", mandolinWav, 57'330},
        {"ukulele", ukuleleWav, 52'920},
        {"piano", [](double f) { return pianoWav(f); }, 70'560},
        {"piano 1.4 s", [](double f) { return pianoWav(f, 1.4); }, 61'740},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> wav = c.make(196.0);
        ASSERT_EQ(wav.size(), 44 + 2 * c.samples);
        EXPECT_EQ(sampleAt(wav, c.samples - 1), 0) << "the fade ends at 0";
        EXPECT_NE(sampleAt(wav, c.samples / 2), 0) << "silent in the middle";
        EXPECT_EQ(wav, c.make(196.0)) << "the same call gave other bytes";
        const std::optional<WavData> parsed = parseWav(wav);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->channels, 1);
    }
}

TEST(ToneSynthesis, TheStringPeriodIsClampedToTwoAndFourThousandSamples)
{
    // Frequencies that clamp to the same period give the same bytes; neighbours do not.
    EXPECT_EQ(guitarWav(30'000), guitarWav(60'000));
    // 44,100 / 22,051 falls just short of 2, so it shares the lower bound with the higher pitches.
    EXPECT_EQ(guitarWav(30'000), guitarWav(22'051));
    EXPECT_NE(guitarWav(30'000), guitarWav(14'700)); // period 3
    EXPECT_EQ(guitarWav(10), guitarWav(5));
    // 0 Hz has no finite period and must still end at the upper bound, like the 4,410 samples of
    // 10 Hz.
    EXPECT_EQ(guitarWav(10), guitarWav(0));
    EXPECT_NE(guitarWav(10), guitarWav(11.1)); // period 3973
}

TEST(ToneSynthesis, APluckedStringSoundsAtItsPeriod)
{
    // 441 Hz is a period of exactly 100 samples: the strongest self-similarity of the sound is there.
    const std::vector<std::uint8_t> wav = guitarWav(441);
    // The furthest index read is 19,999 + 160, well inside the 61,740 samples.
    const auto correlation = [&](std::size_t lag) {
        double sum = 0.0;
        for (std::size_t i = 1'000; i < 20'000; ++i)
            sum += static_cast<double>(sampleAt(wav, i)) * sampleAt(wav, i + lag);
        return sum;
    };
    std::size_t best = 0;
    double bestValue = -std::numeric_limits<double>::infinity();
    // The range leaves out lag 0, where a signal matches itself best, and 200, the next multiple
    // of the period.
    for (std::size_t lag = 60; lag <= 160; ++lag) {
        if (const double v = correlation(lag); v > bestValue) {
            bestValue = v;
            best = lag;
        }
    }
    EXPECT_EQ(best, 100u);
}

TEST(ToneSynthesis, PianoPartialsStopAbove16kHz)
{
    const auto firstPartialOnly = [](double f, std::size_t i) {
        const double t = static_cast<double>(i) / 44'100.0;
        return 0.38 * std::exp(-2.0 * t) * std::sin(2.0 * std::numbers::pi * f * t);
    };
    // A second partial would lie near 18,000 Hz, above the limit, so a single decaying sine is
    // left to compare with.
    const std::vector<double> high = pianoSamples(9'000, 1.6);
    ASSERT_EQ(high.size(), 70'560u);
    for (std::size_t i : {200u, 1'000u, 30'000u})
        EXPECT_NEAR(high[i], firstPartialOnly(9'000, i), 1e-12) << i;
    // 4 ms come to 176 whole samples with a linear rise, so sample 100 has 100/176 of its full
    // level.
    EXPECT_NEAR(high[100], firstPartialOnly(9'000, 100) * 100.0 / 176.0, 1e-12) << "inside the 4 ms attack";
    const std::vector<double> lower = pianoSamples(7'000, 1.6); // its second partial is 14,005.6 Hz
    EXPECT_GT(std::fabs(lower[1'000] - firstPartialOnly(7'000, 1'000)), 1e-3);
    EXPECT_EQ(high.back(), 0.0);
}

TEST(ToneSynthesis, EncodingClampsAndRoundsHalfAwayFromZero)
{
    const std::vector<double> samples{1.5, -1.5, std::nan(""), 0.5, -0.5, 1.0 / 32'767.0, 0.0};
    const std::vector<std::uint8_t> wav = encodeToneWav16(samples);
    ASSERT_EQ(wav.size(), 44 + 2 * samples.size());
    // Full scale is 32,767 on both sides, so -32,768 does not appear here. Half scale is 16,383.5
    // and rounds outwards to 16,384; NaN comes out as the positive maximum.
    const std::int16_t expected[] = {32'767, -32'767, 32'767, 16'384, -16'384, 1, 0};
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(sampleAt(wav, i), expected[i]) << i;
    EXPECT_EQ(encodeToneWav16({}).size(), 44u);
}

TEST(ToneSynthesis, MidiNamesUseSharpsAndTruncatedOctaves)
{
    // The octave is note / 12 - 1 with the division cut towards zero, while the name wraps
    // downwards. So -1 gives 0 - 1 and reads B-1, the same as 11, and -13 gives B-2.
    const std::pair<int, const char*> cases[] = {{60, "C4"}, {61, "C#4"}, {69, "A4"}, {0, "C-1"},
                                                 {11, "B-1"}, {127, "G9"}, {-1, "B-1"}, {-13, "B-2"}};
    for (const auto& [note, name] : cases)
        EXPECT_EQ(midiName(note), name) << note;
}

} // namespace
