// Bleed cleaning on seeded signals: known bleed removed, nothing made worse, the file kept when
// there is nothing to do, the model's delay span, and the drift estimate with its correction.

#include "take_clean.h"

#include "pitchwell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using pitchwell::TakeFileOps;
using pitchwell::TakeResult;

namespace {

// Uniform samples in [-amplitude, amplitude). Equal seeds give equal signals, so a failure
// repeats, and different seeds give the unrelated signals some tests need.
std::vector<float> noise(std::size_t frames, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> out(frames);
    for (float& v : out)
        v = dist(rng);
    return out;
}

// gain × reference arriving `delay` frames later, with the capture clock running (1 + drift) fast.
std::vector<float> bleed(const std::vector<float>& reference, double delay, std::size_t frames, float gain,
                         double drift = 0.0)
{
    // Frame x reads the reference at x / (1 + drift) - delay. With drift 1e-4 and delay 900, frame
    // 1000000 reads about position 999000 instead of 999100, so the bleed falls further behind as
    // the take goes on. Without drift, a whole delay gives whole positions, where the
    // interpolation returns the sample itself.
    std::vector<float> out(frames);
    for (std::size_t x = 0; x < frames; ++x)
        out[x] = gain * pitchwell::catmullRomAt(reference.data(), reference.size(),
                                                static_cast<double>(x) / (1.0 + drift) - delay);
    return out;
}

// Summed in double, since a long float total would round away the small squares of a well cleaned
// signal.
double energy(const std::vector<float>& v)
{
    double e = 0.0;
    for (float s : v)
        e += static_cast<double>(s) * s;
    return e;
}

class TakeCleanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
        // If it fails, the test body is skipped and m_dir stays empty, which leaves TearDown
        // nothing to remove.
        char pattern[] = "/tmp/take_clean_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }

    // Samples pass through toPcm16, so the file holds rounded and clamped values, not the floats
    // given. Reusing a name replaces the earlier file, as the loops below do with "take.wav".
    std::string wav(const std::string& name, const std::vector<float>& samples, int rate = 44100) const
    {
        const std::string path = m_dir + "/" + name;
        unsigned char header[44];
        pitchwell::writeMonoHeader(header, static_cast<std::uint32_t>(samples.size()), rate);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header), 44);
        for (float v : samples) {
            const std::int16_t s = pitchwell::toPcm16(v);
            // Low byte first, as WAV stores it: -2 is 0xFFFE and goes out as FE FF.
            const char bytes[2] = {static_cast<char>(s & 0xFF), static_cast<char>((s >> 8) & 0xFF)};
            out.write(bytes, 2);
        }
        return path;
    }

    static std::string bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static bool exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

    // The record is filled with 0x5A first, so a field that cleanTake leaves unset shows up as
    // garbage instead of passing for a zero.
    int clean(const std::string& ref, const std::string& take, std::int64_t lag, TakeResult& r, int skipMs = 0)
    {
        std::memset(&r, 0x5A, sizeof r);
        return pitchwell::cleanTake(TakeFileOps::posix(), ref.c_str(), take.c_str(), skipMs, lag, &r);
    }

    std::string m_dir;
};

TEST_F(TakeCleanTest, RemovesKnownBleedAndRewritesTheTakeSafely)
{
    const std::vector<float> ref = noise(2 * 44100, 61);
    const std::string refPath = wav("ref.wav", ref);
    const std::string take = wav("take.wav", bleed(ref, 1000, ref.size(), 0.5f));
    TakeResult r;
    ASSERT_EQ(clean(refPath, take, 1000, r), PW_OK);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.score, 0.0);
    EXPECT_EQ(r.lagFrames, 1000);
    EXPECT_EQ(r.sampleRate, 44100);
    EXPECT_GT(r.reductionDb, 30.0);
    EXPECT_FALSE(exists(take + ".tawtmp"));
    EXPECT_FALSE(exists(take + ".tawbak"));
    pitchwell::MonoSignal cleaned;
    ASSERT_TRUE(pitchwell::readMonoWav(TakeFileOps::posix(), take, 0, cleaned));
    ASSERT_EQ(cleaned.samples.size(), ref.size());
    // The bleed has 0.5 squared, or 0.25, of the reference's energy, and 1e-3 is 30 dB below that.
    // This checks the written file itself, independently of the reduction the record reports.
    EXPECT_LT(energy(cleaned.samples), energy(ref) * 0.25 * 1e-3);
}

TEST_F(TakeCleanTest, NothingToRemoveLeavesTheFileAsItIs)
{
    // A silent reference: success with no reduction, and the take is not re-quantised or rewritten.
    for (const std::vector<float>& content : {noise(44100, 73), std::vector<float>(44100, 1.0f)}) {
        // The constant take is there to expose a rewrite: 1.0 is stored as 32767, and reading and
        // writing that once more would give 32766, so the bytes would differ.
        const std::string take = wav("take.wav", content);
        const std::string before = bytes(take);
        TakeResult r;
        ASSERT_EQ(clean(wav("silent.wav", std::vector<float>(44100, 0.f)), take, 500, r), PW_OK);
        EXPECT_EQ(r.ok, 1);
        EXPECT_EQ(r.reductionDb, 0.0);
        EXPECT_EQ(r.lagFrames, 500);
        EXPECT_EQ(r.sampleRate, 44100);
        EXPECT_TRUE(bytes(take) == before);
    }

    // A reference of lone one-bit clicks: not silent, so the filter is fitted and subtracted, but
    // no block has enough reference to be measured. No measured reduction: the file stays, `ok` 0.
    {
        std::vector<float> clicks(44100, 0.f);
        // 23 clicks, at frames 0 to 44000. Each is one 16-bit step high, the smallest value that
        // does not become zero in the file.
        for (std::size_t i = 0; i < clicks.size(); i += 2000)
            clicks[i] = 1.f / 32768;
        const std::string take = wav("take.wav", noise(44100, 79));
        const std::string before = bytes(take);
        TakeResult r;
        ASSERT_EQ(clean(wav("clicks.wav", clicks), take, 500, r), PW_OK);
        // The return code only says that the run went through; `ok` is a separate answer. The
        // silent reference above also gives PW_OK and 0 dB, but with `ok` 1.
        EXPECT_EQ(r.ok, 0);
        EXPECT_EQ(r.reductionDb, 0.0);
        EXPECT_EQ(r.lagFrames, 500);
        EXPECT_EQ(r.sampleRate, 44100);
        EXPECT_TRUE(bytes(take) == before);
    }

    // An independent signal: never made worse; a pass that removed nothing keeps the file.
    for (unsigned seed : {74u, 75u, 76u}) {
        SCOPED_TRACE(seed);
        const std::string take = wav("take.wav", noise(44100, seed));
        const std::string before = bytes(take);
        TakeResult r;
        ASSERT_EQ(clean(wav("ref.wav", noise(44100, seed + 100)), take, 500, r), PW_OK);
        // Not required to be zero: a long filter fitted to unrelated noise still matches a little
        // of it by chance.
        EXPECT_LT(r.reductionDb, 1.0);
        EXPECT_EQ(r.ok, r.reductionDb > 0.0 ? 1 : 0);
        if (r.ok == 0) {
            // Checked only when `ok` is 0, because a small positive reduction may rightly have
            // rewritten the take.
            EXPECT_TRUE(bytes(take) == before);
        }
        EXPECT_FALSE(exists(take + ".tawbak"));
    }
}

TEST_F(TakeCleanTest, RefusalsLeaveTheFileUntouchedWithAClearedRecord)
{
    const std::vector<float> ref = noise(20000, 81);
    const std::string refPath = wav("ref.wav", ref);
    // One frame either side of the shortest accepted take. Both hold the same bleed, so length
    // alone separates them.
    const std::string take8191 = wav("short.wav", bleed(ref, 10, 8191, 0.5f));
    const std::string take8192 = wav("ok.wav", bleed(ref, 10, 8192, 0.5f));
    // The same samples under another rate, so the rate is the only difference from ref.wav.
    const std::string at48 = wav("b.wav", ref, 48000);
    const TakeResult zero{};

    // Plain pointers, because some cases pass null and a std::string cannot be built from that; it
    // is also why the loop calls cleanTake directly and not through clean(). They point into the
    // strings above, which outlive the loop. Skipping 1000 ms at 44100 Hz asks for 44100 frames of
    // a 20000-frame reference.
    struct Case {
        const char* name;
        const char* reference;
        const char* take;
        int skipMs;
        int code;
    };
    const Case cases[] = {
        {"8191 frames", refPath.c_str(), take8191.c_str(), 0, PW_BAD_ARGUMENT},
        {"reference skipped past its end", refPath.c_str(), take8192.c_str(), 1000, PW_BAD_ARGUMENT},
        {"null reference", nullptr, take8192.c_str(), 0, PW_BAD_ARGUMENT},
        {"null take", refPath.c_str(), nullptr, 0, PW_BAD_ARGUMENT},
        {"different rates", at48.c_str(), take8192.c_str(), 0, PW_FORMAT_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before8191 = bytes(take8191), before8192 = bytes(take8192);
        TakeResult r;
        std::memset(&r, 0x5A, sizeof r);
        EXPECT_EQ(pitchwell::cleanTake(TakeFileOps::posix(), c.reference, c.take, c.skipMs, 10, &r), c.code);
        EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
        EXPECT_TRUE(bytes(take8191) == before8191);
        EXPECT_TRUE(bytes(take8192) == before8192);
    }
    TakeResult r;
    // The take that the cases above refused is accepted once the other arguments are right, which
    // shows that 8192 frames are enough and that the refusals did no lasting harm.
    ASSERT_EQ(clean(refPath, take8192, 10, r), PW_OK);
    EXPECT_EQ(r.ok, 1);
    EXPECT_GT(r.reductionDb, 15.0);
}

TEST(BleedModel, CoversDelaysFromThePreDelayToTheLastTap)
{
    const std::vector<float> ref = noise(60000, 91);
    struct Case {
        const char* name;
        double offset; // bleed delay relative to the given lag
        bool removed;
    };
    // The model covers delays from 256 frames before the given lag to 1791 after it, 2048 in all.
    // For lag 3000 that is 2744 to 4791, so a delay of 4800 lies nine frames past the last tap.
    const Case cases[] = {{"256 early", -256, true}, {"1791 late", 1791, true}, {"1800 late", 1800, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> take = bleed(ref, 3000 + c.offset, ref.size(), 0.5f);
        const pitchwell::BleedOutcome outcome = pitchwell::cancelBleed(ref, take, 3000);
        // Also expected for the delay out of reach: the kind says that the pass ran, and only
        // reductionDb tells whether it helped.
        ASSERT_EQ(outcome.kind, pitchwell::BleedOutcome::Cleaned);
        if (c.removed)
            EXPECT_GT(outcome.reductionDb, 20.0);
        else
            EXPECT_LT(outcome.reductionDb, 1.0);
    }
}

TEST(BleedModel, ToeplitzOperatorEqualsTheDenseProduct)
{
    // A decaying cosine is a valid autocorrelation, so its Toeplitz matrix is positive definite,
    // as conjugate gradients require. The 0.25 given to the operator is added on the diagonal.
    std::vector<double> rxx(2048);
    for (std::size_t m = 0; m < rxx.size(); ++m)
        rxx[m] = std::exp(-0.01 * static_cast<double>(m)) * std::cos(0.3 * static_cast<double>(m));
    std::vector<double> x(2048, 0.0);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> dist(-1, 1);
    for (double& v : x)
        v = dist(rng);
    const pitchwell::ToeplitzOperator op(rxx, 0.25);
    const std::vector<double> y = op.apply(x);
    // Each dense row costs 2048 products, so only 22 rows are compared, from 0 to 2037.
    for (std::size_t i = 0; i < x.size(); i += 97) {
        double expected = 0.25 * x[i];
        for (std::size_t j = 0; j < x.size(); ++j)
            expected += rxx[i > j ? i - j : j - i] * x[j];
        EXPECT_NEAR(y[i], expected, 1e-9) << i;
    }
    // The solver inverts it.
    const std::vector<double> h = pitchwell::solveConjugateGradient(op, y);
    // y was made from x, so solving for y must give x back. The tolerance is wider than for the
    // product because the solver is iterative.
    for (std::size_t i = 0; i < x.size(); i += 97)
        EXPECT_NEAR(h[i], x[i], 1e-4) << i;
}

TEST(DriftEstimate, WindowsSlopeAndInterpolation)
{
    // Window layout: 393215 frames give no points; 393216 give 3 windows, step 131072.
    const std::vector<float> ref = noise(1048576 + 1000, 101);
    const std::vector<float> take = bleed(ref, 700, ref.size(), 0.5f);
    EXPECT_TRUE(pitchwell::measureDriftPoints(ref.data(), ref.size(), take.data(), 393215, 700).empty());
    const auto three = pitchwell::measureDriftPoints(ref.data(), ref.size(), take.data(), 393216, 700);
    ASSERT_EQ(three.size(), 3u);
    // A position is the centre of its window: 131072 / 2 = 65536 for the first.
    EXPECT_EQ(three[0].position, 65536.0);
    EXPECT_EQ(three[1].position, 65536.0 + 131072);
    EXPECT_EQ(three[2].position, 65536.0 + 262144);
    for (const auto& p : three)
        EXPECT_NEAR(p.offset, 0.0, 0.01);
    const auto eight = pitchwell::measureDriftPoints(ref.data(), ref.size(), take.data(), ref.size(), 700);
    ASSERT_EQ(eight.size(), 8u);
    // The step is a whole number, rounded down: 918504 / 7 gives 131214, so the last window starts
    // at 918498 and is centred on 984034. Dividing before multiplying keeps that rounding.
    EXPECT_EQ(eight.back().position, static_cast<double>((ref.size() - 131072) / 7 * 7 + 65536));
    // Peaks at the edge of the search (an offset of ±2048) drop the window.
    EXPECT_TRUE(pitchwell::measureDriftPoints(ref.data(), ref.size(), take.data(), 393216, 700 + 2048).empty());
    // The given lag is -1348 here, so negative lags are legal input; the true delay of 700 lies
    // 2048 above it, as it lay 2048 below in the line before.
    EXPECT_TRUE(pitchwell::measureDriftPoints(ref.data(), ref.size(), take.data(), 393216, 700 - 2048).empty());

    // Two points have a slope of 0.05, but they are too few to trust and give 0.
    EXPECT_EQ(pitchwell::theilSenSlope({{0, 0}, {100, 5}}), 0.0);
    // Slopes 0, .15, .1333, .3, .2, .1: the upper of the two middle values.
    EXPECT_DOUBLE_EQ(pitchwell::theilSenSlope({{0, 0}, {10, 0}, {20, 3}, {30, 4}}), 0.15);

    const float s[] = {1.f, 2.f, 4.f};
    EXPECT_EQ(pitchwell::catmullRomAt(s, 3, 1.0), 2.f);
    EXPECT_EQ(pitchwell::catmullRomAt(s, 3, 0.0), 1.f);
    // Neighbours past the end count as zero. Between 4 and the missing next sample this is 0.5 *
    // (8 - 1 - 4 + 1.25) = 2.125.
    EXPECT_FLOAT_EQ(pitchwell::catmullRomAt(s, 3, 2.5), 0.5f * (2 * 4 + (0 - 2) * 0.5 + (4 - 20 + 0 - 0) * 0.25 +
                                                                 (12 - 2 - 0 + 0) * 0.125));
}

TEST(DriftEstimate, ActsOnRealDriftOnlyAndImprovesTheClean)
{
    const std::vector<float> ref = noise(1100000, 111);
    struct Case {
        double drift;
        bool active;
    };
    for (const Case c : {Case{1e-4, true}, Case{1e-6, false}}) {
        SCOPED_TRACE(c.drift);
        const std::vector<float> take = bleed(ref, 900, 1048576, 0.5f, c.drift);
        // Over 1048576 frames a drift of 1e-4 moves the bleed by about 105 frames, and 1e-6 by
        // about one. The small one must come back as exactly 0.0, not as a small estimate.
        const double g = pitchwell::estimateDrift(ref.data(), ref.size(), take.data(), take.size(), 900);
        if (c.active)
            EXPECT_NEAR(g, c.drift, 1e-5);
        else
            EXPECT_EQ(g, 0.0);
    }
    std::vector<float> corrected = bleed(ref, 900, 1048576, 0.5f, 1e-4);
    // Copied before either run, so both start from the same signal.
    std::vector<float> plain = corrected;
    const double withDrift = pitchwell::cancelBleed(ref, corrected, 900).reductionDb;
    const double without = pitchwell::cancelBleed(ref, plain, 900, true).reductionDb;
    // 6 dB is about a quarter of the energy. A fixed filter cannot follow a delay that moves by
    // some 105 frames, so correcting the drift has to gain at least this much.
    EXPECT_GT(withDrift, without + 6.0);
}

} // namespace
