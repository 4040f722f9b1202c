// Take alignment on seeded synthetic signals with known delays, and the analysis's answers for
// bad arguments, bad files and degenerate signals.

#include "take_align.h"

#include "pitchwell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using pitchwell::TakeFileOps;
using pitchwell::TakeResult;

namespace {

// Makes reference and take signals from seeded noise, shifts one against the other by a chosen
// number of frames, and checks that analyzeTake reports that shift. The signals are written as
// mono 16-bit WAV files into a temporary folder made for each test, because the analysis reads
// paths and not buffers. Lags are in frames at the files' own rate, positive when the take is
// late, while the skip and the search bounds are in milliseconds. The ok flag tells whether a lag
// may be used; the return code reports bad arguments and files.
std::vector<float> noise(std::size_t frames, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> out(frames);
    for (float& v : out)
        v = dist(rng);
    return out;
}

// take[n + delay] = reference[n]; a negative delay makes the take lead.
std::vector<float> delayed(const std::vector<float>& reference, long delay, std::size_t frames)
{
    std::vector<float> out(frames, 0.f);
    for (long n = 0; n < static_cast<long>(reference.size()); ++n) {
        // Signed arithmetic matters here, since a leading take gives negative positions. With a
        // delay of −441, reference frame 441 lands at take frame 0 and the 441 before it are left
        // out; a positive delay leaves silence at the start instead.
        const long at = n + delay;
        if (at >= 0 && at < static_cast<long>(frames))
            out[static_cast<std::size_t>(at)] = reference[static_cast<std::size_t>(n)];
    }
    return out;
}

class TakeAlignTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/take_align_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }

    std::string wav(const std::string& name, const std::vector<float>& samples, int rate) const
    {
        // A name used twice overwrites the earlier file, which lets a loop of cases reuse
        // take.wav.
        const std::string path = m_dir + "/" + name;
        unsigned char header[44];
        pitchwell::writeMonoHeader(header, static_cast<std::uint32_t>(samples.size()), rate);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header), 44);
        for (float v : samples) {
            const std::int16_t s = pitchwell::toPcm16(v);
            // WAV samples are little-endian, so the low byte goes first on any host: 0x1234 is
            // stored as 34 12.
            const char bytes[2] = {static_cast<char>(s & 0xFF), static_cast<char>((s >> 8) & 0xFF)};
            out.write(bytes, 2);
        }
        return path;
    }

    TakeResult analyze(const std::string& reference, const std::string& take, int skipMs, int minMs, int maxMs,
                       int expectedCode = 0)
    {
        TakeResult result;
        // Fills the record with a non-zero pattern first, so a field that analyzeTake forgets to
        // set cannot pass for a zero.
        std::memset(&result, 0x5A, sizeof result);
        EXPECT_EQ(pitchwell::analyzeTake(TakeFileOps::posix(), reference.c_str(), take.c_str(), skipMs, minMs, maxMs,
                                         &result),
                  expectedCode);
        return result;
    }

    std::string m_dir;
};

TEST_F(TakeAlignTest, FindsKnownDelaysAndRefusesPeaksOutsideTheBounds)
{
    const std::vector<float> ref = noise(3 * 44100, 11);
    const std::string refPath = wav("ref.wav", ref, 44100);
    struct Case {
        const char* name;
        long delay;
        int minMs, maxMs;
        std::int64_t lag;
        int ok;
        // True where the real peak lies inside the bounds and must be found. The two other cases
        // are told apart by their bounds in the loop.
        bool scored;
    };
    // At 44100 Hz, 400 ms are 17640 frames and −100 ms are −4410, so −441 is in range only when
    // the minimum is negative. 1003 is no multiple of 4, so the exact lag shows that the coarse
    // result is refined to single frames.
    const Case cases[] = {
        {"delay 1000 in 0..400 ms", 1000, 0, 400, 1000, 1, true},
        {"delay off the 4-frame grid", 1003, 0, 400, 1003, 1, true},
        {"take leading, minimum −100 ms", -441, -100, 400, -441, 1, true},
        {"take leading, minimum 0", -441, 0, 400, 0, 0, false},
        // 0..10 ms leaves fewer than 32 sidelobe values around a mid-range peak: no score, no lag.
        {"too narrow a range", 220, 0, 10, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string take = wav("take.wav", delayed(ref, c.delay, ref.size()), 44100);
        const TakeResult r = analyze(refPath, take, 0, c.minMs, c.maxMs);
        EXPECT_EQ(r.sampleRate, 44100);
        EXPECT_EQ(r.reductionDb, 0.0);
        EXPECT_EQ(r.ok, c.ok);
        if (c.scored) {
            EXPECT_EQ(r.lagFrames, c.lag);
            EXPECT_GT(r.score, 50.0);
        } else if (c.minMs == 0 && c.maxMs == 10) {
            EXPECT_EQ(r.lagFrames, 0);
            EXPECT_EQ(r.score, 0.0);
        } else {
            EXPECT_GE(r.lagFrames, 0); // the peak found inside the range is not the true one
        }
    }
}

TEST_F(TakeAlignTest, SurvivesNoiseAndUsesTheReferenceSkip)
{
    // A quiet bleed of the reference under a louder independent signal.
    const std::vector<float> ref = noise(4 * 44100, 21);
    std::vector<float> take = delayed(ref, 5751, ref.size());
    const std::vector<float> voice = noise(take.size(), 22, 0.6f);
    // The bleed peaks at 0.15 and the voice at 0.6, so the sum stays within 0.75 and is not
    // clipped when written as 16-bit samples.
    for (std::size_t i = 0; i < take.size(); ++i)
        take[i] = 0.3f * take[i] + voice[i];
    const std::string refPath = wav("ref.wav", ref, 44100);
    const std::string takePath = wav("take.wav", take, 44100);

    TakeResult r = analyze(refPath, takePath, 0, 0, 2000);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.lagFrames, 5751);
    // The bar is far lower than the 50 asked of clean copies, because the independent signal
    // raises the correlation at wrong lags too.
    EXPECT_GT(r.score, 8.0);

    // Skipping 50 ms (2205 frames) of the reference moves its frame 0 later, so the lag grows by as much.
    r = analyze(refPath, takePath, 50, 0, 2000);
    EXPECT_EQ(r.ok, 1);
    // The lag is measured from the first reference frame used, not from the file's start: 5751 +
    // 2205 = 7956 frames, about 180 ms and still inside the bounds.
    EXPECT_EQ(r.lagFrames, 5751 + 2205);
}

TEST_F(TakeAlignTest, RatesBelowTheDecimationThresholdAreCorrelatedFrameByFrame)
{
    const std::vector<float> ref = noise(2 * 16000, 31);
    // 333 is not a multiple of 4, so an answer left on a 4-frame grid would miss it.
    const TakeResult r = analyze(wav("ref.wav", ref, 16000), wav("take.wav", delayed(ref, 333, ref.size()), 16000), 0,
                                 0, 400);
    EXPECT_EQ(r.sampleRate, 16000);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.lagFrames, 333);
}

TEST_F(TakeAlignTest, DegenerateInputsAnswerZeroWithOnlyTheRate)
{
    const std::vector<float> ref = noise(44100, 41);
    const std::string refPath = wav("ref.wav", ref, 44100);
    const std::string takePath = wav("take.wav", delayed(ref, 100, ref.size()), 44100);
    // A quarter second at 44100 Hz is 11025 frames, so this reference is one frame too short.
    const std::string shortRef = wav("short.wav", std::vector<float>(ref.begin(), ref.begin() + 11024), 44100);
    struct Case {
        const char* name;
        std::string reference;
        int skipMs, minMs, maxMs;
    };
    // The skip counts against the minimum length: 760 ms are 33516 frames, which leaves 10584 of
    // the 44100, fewer than 11025.
    const Case cases[] = {
        {"maximum below minimum", refPath, 0, 100, 50},
        {"reference under a quarter second", shortRef, 0, 0, 400},
        {"skip past the reference's end", refPath, 5000, 0, 400},
        {"skip leaving under a quarter second", refPath, 760, 0, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These inputs still return code 0. Callers have to look at ok, since the code alone does
        // not say that a lag was found.
        const TakeResult r = analyze(c.reference, takePath, c.skipMs, c.minMs, c.maxMs);
        EXPECT_EQ(r.score, 0.0);
        EXPECT_EQ(r.reductionDb, 0.0);
        EXPECT_EQ(r.lagFrames, 0);
        EXPECT_EQ(r.sampleRate, 44100);
        EXPECT_EQ(r.ok, 0);
    }

    // Silence in both: no score, and the lag is the low end of the search range at full rate.
    const std::string silence = wav("silence.wav", std::vector<float>(44100, 0.f), 44100);
    const TakeResult r = analyze(silence, silence, 0, 0, 400);
    EXPECT_EQ(r.score, 0.0);
    EXPECT_EQ(r.ok, 0);
    // −8 lies below the requested minimum of 0 ms, so the lag means nothing unless ok is 1.
    EXPECT_EQ(r.lagFrames, -8);
}

TEST_F(TakeAlignTest, BadArgumentsAndFilesAreRefusedWithAClearedRecord)
{
    const std::vector<float> ref = noise(44100, 51);
    const std::string at44 = wav("a.wav", ref, 44100);
    // The same samples under another rate, so the rates alone cause the refusal.
    const std::string at48 = wav("b.wav", ref, 48000);
    const std::string junk = m_dir + "/junk.wav";
    const std::string missing = m_dir + "/none.wav";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // analysis opens the file.
    std::ofstream(junk) << "not a wave file at all";

    struct Case {
        const char* name;
        const char* reference;
        const char* take;
        int code;
    };
    const Case cases[] = {
        {"null reference", nullptr, at44.c_str(), PW_BAD_ARGUMENT},
        {"null take", at44.c_str(), nullptr, PW_BAD_ARGUMENT},
        {"different rates", at44.c_str(), at48.c_str(), PW_FORMAT_NOT_SUPPORTED},
        {"unreadable take", at44.c_str(), junk.c_str(), PW_FORMAT_NOT_SUPPORTED},
        {"missing reference", missing.c_str(), at44.c_str(), PW_FORMAT_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TakeResult r;
        std::memset(&r, 0x5A, sizeof r);
        // Called directly and not through analyze(), whose string parameters cannot carry a null
        // path.
        EXPECT_EQ(pitchwell::analyzeTake(TakeFileOps::posix(), c.reference, c.take, 0, 0, 400, &r), c.code);
        const TakeResult zero{};
        EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
    }
    // Both files are valid here, so the null result pointer alone is what gets refused.
    EXPECT_EQ(pitchwell::analyzeTake(TakeFileOps::posix(), at44.c_str(), at44.c_str(), 0, 0, 400, nullptr),
              PW_BAD_ARGUMENT);
}

TEST(DecimateByAverage, AveragesCompleteBlocksAndDropsTheRest)
{
    const std::vector<float> in{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // 1 to 4 average to 2.5 and 5 to 8 to 6.5; the 9 has no complete block and is dropped. A
    // factor of 1 returns the input unchanged, and three values at factor 4 give nothing.
    EXPECT_EQ(pitchwell::decimateByAverage(in.data(), in.size(), 4), (std::vector<float>{2.5f, 6.5f}));
    EXPECT_EQ(pitchwell::decimateByAverage(in.data(), in.size(), 1), in);
    EXPECT_TRUE(pitchwell::decimateByAverage(in.data(), 3, 4).empty());
}

} // namespace
