// The take-analysis calls keep no state: several threads analysing and cleaning at once get the
// answers a single call gets (under ThreadSanitizer this also checks they share nothing).

#include "pitchwell.h"
#include "take_wav.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Writes a mono 44.1 kHz, 16-bit WAV: a 44-byte header sized from the sample count, then one
// two-byte sample per float.
void writeWav(const std::string& path, const std::vector<float>& samples)
{
    unsigned char header[44];
    pitchwell::writeMonoHeader(header, static_cast<std::uint32_t>(samples.size()), 44100);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), 44);
    for (float v : samples) {
        const std::int16_t s = pitchwell::toPcm16(v);
        // Low byte first, as WAV requires, whatever the host's byte order: -2 goes out as FE FF.
        const char bytes[2] = {static_cast<char>(s & 0xFF), static_cast<char>((s >> 8) & 0xFF)};
        out.write(bytes, 2);
    }
}

TEST(TakeAnalysisThreads, ConcurrentCallsGiveTheSingleCallAnswers)
{
    // mkdtemp fills in the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/take_threads_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> ref(44100);
    for (float& v : ref)
        v = dist(rng);
    std::vector<float> take(ref.size(), 0.f);
    // The take is the reference at half level, 700 frames late: ref[0] lands at take[700],
    // ref[43399] at take[44099], and the first 700 frames stay silent.
    for (std::size_t i = 0; i + 700 < ref.size(); ++i)
        take[i + 700] = 0.5f * ref[i];
    const std::string refPath = dir + "/ref.wav";
    writeWav(refPath, ref);

    constexpr int kThreads = 4;
    std::vector<std::string> takes;
    for (int t = 0; t < kThreads; ++t) {
        takes.push_back(dir + "/take" + std::to_string(t) + ".wav");
        writeWav(takes.back(), take);
    }
    std::vector<TaResult> analyses(kThreads), cleans(kThreads);
    // Sized before any thread starts, so no element moves; thread t writes only slots 2t and 2t +
    // 1, and -99 marks a slot never written.
    std::vector<int> codes(2 * kThreads, -99);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop changes it while threads run.
        threads.emplace_back([&, t] {
            codes[2 * t] = ta_analyze(refPath.c_str(), takes[t].c_str(), 0, 0, 400, &analyses[t]);
            // Needs the lag that the analysis above has just stored.
            codes[2 * t + 1] = ta_clean(refPath.c_str(), takes[t].c_str(), 0, analyses[t].lagFrames, &cleans[t]);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(codes[2 * t], PW_OK);
        EXPECT_EQ(codes[2 * t + 1], PW_OK);
        EXPECT_EQ(analyses[t].lagFrames, 700);
        EXPECT_EQ(analyses[t].ok, 1);
        // Compares raw bytes, so even the last bit of a floating-point field must match thread
        // 0's.
        EXPECT_EQ(std::memcmp(&analyses[t], &analyses[0], sizeof(TaResult)), 0);
        EXPECT_EQ(cleans[t].ok, 1);
        EXPECT_GT(cleans[t].reductionDb, 30.0);
        EXPECT_EQ(cleans[t].reductionDb, cleans[0].reductionDb);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
