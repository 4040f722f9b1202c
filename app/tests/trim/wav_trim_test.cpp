/*
 * Checks the WAV functions in memory, without files: buildWav() makes the input, parseWav() reads
 * it, and duration, cut and peaks are compared with values worked out by hand. Cuts are compared
 * byte for byte with the source, past the 44-byte header, so a start that is off by one frame
 * fails.
 */
#include "features/notes/trim/wav_trim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Frame i holds i on every channel (modulo 16 bits), so a cut shows where it began.
std::vector<std::uint8_t> counting(std::size_t frames, int channels, int rate = 44'100)
{
    std::vector<std::int16_t> s(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = static_cast<std::int16_t>(i);
    return buildWav(rate, channels, std::span<const std::int16_t>(s));
}

// On a failed parse this records the failure and returns an empty WavData, so the test goes on
// instead of reading an empty optional.
WavData parsed(const std::vector<std::uint8_t>& bytes)
{
    const std::optional<WavData> wav = parseWav(bytes);
    EXPECT_TRUE(wav);
    return wav.value_or(WavData{});
}

TEST(WavTrim, DurationIsBytesOverFrameSizeOverRate)
{
    const std::vector<std::uint8_t> mono = counting(44'100, 1);
    // Half the frames at half the rate: 88,200 bytes / 4 per frame / 22,050 is again 1 s.
    const std::vector<std::uint8_t> stereo = counting(22'050, 2, 22'050);
    EXPECT_DOUBLE_EQ(durationSeconds(parsed(mono)), 1.0);
    EXPECT_DOUBLE_EQ(durationSeconds(parsed(stereo)), 1.0);
    WavData none = parsed(mono);
    // Zeroed by hand after parsing, to show that a division by zero is avoided and gives a
    // duration of 0.
    none.channels = 0;
    EXPECT_EQ(durationSeconds(none), 0.0);
    none = parsed(mono);
    none.sampleRate = 0;
    EXPECT_EQ(durationSeconds(none), 0.0);
}

TEST(WavTrim, CutsWholeFramesBetweenTheRoundedEnds)
{
    struct Case {
        const char* what;
        int channels;
        std::size_t frames;
        double start, end;
        std::size_t firstFrame, length; // of the cut
        int rate = 44'100;
    };
    // Both ends are rounded to frames and kept inside the recording. At a rate of 16,384, a power
    // of two, the halves are exact: 1.5 becomes 2 and 3.5 becomes 4, so two frames remain. In the
    // reversed case the start, 0.01 s, is frame 441 and the end lies before it, which still yields
    // that one frame.
    const Case cases[] = {
        {"10 s mono, 2.5..7.5 s", 1, 441'000, 2.5, 7.5, 110'250, 220'500},
        {"stereo stays on frames", 2, 44'100, 0.1, 0.2, 4'410, 4'410},
        {"halves round away from zero", 1, 1'000, 1.5 / 16'384, 3.5 / 16'384, 2, 2, 16'384},
        {"before the start and past the end", 1, 1'000, -1.0, 99.0, 0, 1'000},
        {"both ends at the duration: empty", 1, 1'000, 1'000.0 / 44'100, 1'000.0 / 44'100, 1'000, 0},
        {"reversed: one frame", 2, 1'000, 0.01, 0.005, 441, 1},
        {"not a number: from the start", 1, 1'000, std::nan(""), 10.0 / 44'100, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> source = counting(c.frames, c.channels, c.rate);
        const std::vector<std::uint8_t> cut = trimWav(parsed(source), c.start, c.end);
        const std::size_t bytesPerFrame = 2 * static_cast<std::size_t>(c.channels);
        ASSERT_EQ(cut.size(), 44 + c.length * bytesPerFrame);
        // The cut is parsed again, so its header is checked as well as its samples.
        const WavData out = parsed(cut);
        EXPECT_EQ(out.sampleRate, c.rate);
        EXPECT_EQ(out.channels, c.channels);
        EXPECT_EQ(std::memcmp(cut.data() + 44, source.data() + 44 + c.firstFrame * bytesPerFrame, c.length * bytesPerFrame), 0);
    }
}

TEST(WavTrim, PeaksTakeTheLoudestSampleOfEachBucket)
{
    std::vector<std::int16_t> samples(1'000, 0);
    // The lowest 16-bit value has no positive counterpart in 16 bits, so its size has to be taken
    // in a wider type.
    samples[0] = -32'768;
    samples[7] = 16'384;
    samples[999] = -100;
    const std::vector<std::uint8_t> bytes = buildWav(44'100, 1, std::span<const std::int16_t>(samples));
    // 1,000 samples over 220 buckets are 4.5 each, rounded up to 5. That fills 200 buckets, the
    // last with samples 995 to 999, and leaves 20 at zero.
    const std::vector<double> peaks = wavPeaks(parsed(bytes), 220);
    ASSERT_EQ(peaks.size(), 220u);
    EXPECT_EQ(peaks[0], 1.0) << "-32768 is exactly full scale";
    EXPECT_EQ(peaks[1], 0.5); // bucket 5: samples 5..9
    EXPECT_EQ(peaks[199], 100.0 / 32'768.0);
    for (std::size_t i = 200; i < 220; ++i)
        EXPECT_EQ(peaks[i], 0.0) << "bucket " << i << " lies past the samples";

    const std::vector<std::uint8_t> empty = buildWav(44'100, 1, std::span<const std::uint8_t>());
    EXPECT_EQ(wavPeaks(parsed(empty), 4), std::vector<double>(4, 0.0));
    // Asking for no buckets gives an empty list.
    EXPECT_TRUE(wavPeaks(parsed(bytes), 0).empty());
    // More buckets than samples: one sample each, then zeros.
    const std::vector<double> fine = wavPeaks(parsed(bytes), 2'000);
    EXPECT_EQ(fine[7], 0.5);
    EXPECT_EQ(fine[1'500], 0.0);
}

} // namespace
