// The take device's backing loader: the chunk walk on hostile layouts, the size limits (including
// a legal low-rate file whose conversion would not fit in memory) and the linear interpolation.

#include "support/take_device_test_support.h"
#include "support/wav_bytes.h"

#include "sd_backing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

using namespace take_device_test;
using pitchwell::BackingFormat;
using wav_bytes::fmtBody;
using wav_bytes::riff;

namespace {

void chunk(Bytes& b, const char* id, const Bytes& body, std::uint32_t declared)
{
    b.insert(b.end(), id, id + 4);
    put32(b, declared);
    b.insert(b.end(), body.begin(), body.end());
}

TEST(BackingFormat, ChunkWalkTakesTheLastChunksPadBytesAndThePresentData)
{
    Bytes chunks;
    chunk(chunks, "fmt ", fmtBody(1, 1, 8000, 8), 16);
    chunk(chunks, "odd ", {1, 2, 3, 0}, 3); // odd size: a pad byte follows
    chunk(chunks, "data", {9, 9}, 2);
    chunk(chunks, "fmt ", fmtBody(1, 2, 22050, 16), 16);
    chunk(chunks, "data", {1, 0, 2, 0, 3, 0}, 1000); // declared beyond the file
    const Bytes file = riff(chunks);

    BackingFormat f;
    ASSERT_TRUE(pitchwell::parseBackingFormat(file.data(), file.size(), f));
    EXPECT_TRUE(f.haveData);
    EXPECT_EQ(f.channels, 2u);
    EXPECT_EQ(f.sampleRate, 22050u);
    EXPECT_EQ(f.bitsPerSample, 16u);
    EXPECT_EQ(f.dataBytes, 4u) << "to the last whole frame";
    EXPECT_EQ(file[f.dataStart], 1);

    Bytes truncatedFmt;
    const Bytes fullFmt = fmtBody(1, 1, 8000, 16);
    chunk(truncatedFmt, "fmt ", Bytes(fullFmt.begin(), fullFmt.begin() + 15), 16);
    const Bytes shortFmt = riff(truncatedFmt);
    ASSERT_TRUE(pitchwell::parseBackingFormat(shortFmt.data(), shortFmt.size(), f));
    EXPECT_EQ(f.sampleRate, 0u) << "an fmt body cut short gives no format";

    // A take cut off before its header was patched runs to the end; an empty one before a tag stays empty.
    Bytes cutOff;
    chunk(cutOff, "fmt ", fmtBody(1, 1, 22050, 16), 16);
    chunk(cutOff, "data", {1, 0, 2, 0, 3}, 0);
    const Bytes cut = riff(cutOff);
    ASSERT_TRUE(pitchwell::parseBackingFormat(cut.data(), cut.size(), f));
    EXPECT_EQ(f.dataBytes, 4u);
    Bytes emptyChunks;
    chunk(emptyChunks, "fmt ", fmtBody(1, 1, 22050, 16), 16);
    chunk(emptyChunks, "data", {}, 0);
    chunk(emptyChunks, "LIST", {'a', 'b'}, 2);
    const Bytes empty = riff(emptyChunks);
    ASSERT_TRUE(pitchwell::parseBackingFormat(empty.data(), empty.size(), f));
    EXPECT_TRUE(f.haveData);
    EXPECT_EQ(f.dataBytes, 0u);

    Bytes notWave = file;
    std::memcpy(notWave.data(), "RIFX", 4);
    EXPECT_FALSE(pitchwell::parseBackingFormat(notWave.data(), notWave.size(), f));
}

TEST(BackingConversion, InterpolatesLinearlyToStereo)
{
    // Stereo 32000 Hz: output frame i reads source position i × 32000 / 44100.
    Bytes samples;
    const std::int16_t left[] = {0, 16384, -16384, 8192};
    const std::int16_t right[] = {100, 200, 300, 400};
    for (int i = 0; i < 4; ++i) {
        put16(samples, static_cast<std::uint16_t>(left[i]));
        put16(samples, static_cast<std::uint16_t>(right[i]));
    }
    std::vector<float> out;
    pitchwell::convertBacking(samples.data(), 4, 2, 32000, out);
    ASSERT_EQ(out.size(), 2u * 5); // trunc(4 × 1.378125)
    for (int i = 0; i < 5; ++i) {
        const double p = i / (44100.0 / 32000.0);
        const int w = static_cast<int>(p);
        const int next = std::min(w + 1, 3);
        EXPECT_NEAR(out[2 * i], (left[w] + (left[next] - left[w]) * (p - w)) / 32768.0, 1e-7) << i;
        EXPECT_NEAR(out[2 * i + 1], (right[w] + (right[next] - right[w]) * (p - w)) / 32768.0, 1e-7) << i;
    }
    EXPECT_EQ(pitchwell::convertedBackingFrames(22050, 22050), 44100);
    EXPECT_EQ(pitchwell::convertedBackingFrames(0, 22050), 0);
}

class BackingFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/backing-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // A legal WAV header followed by `dataBytes` bytes of zeros, made sparse.
    std::string bigFile(unsigned channels, std::uint32_t rate, std::uint32_t dataBytes)
    {
        const std::string path = m_dir + "/big.wav";
        Bytes header = wavBytes({}, channels, rate);
        header[40] = static_cast<unsigned char>(dataBytes & 0xFF);
        header[41] = static_cast<unsigned char>((dataBytes >> 8) & 0xFF);
        header[42] = static_cast<unsigned char>((dataBytes >> 16) & 0xFF);
        header[43] = static_cast<unsigned char>(dataBytes >> 24);
        writeBytes(path, header);
        EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(44 + std::uint64_t{dataBytes})), 0);
        return path;
    }

    std::string m_dir;
};

TEST_F(BackingFileTest, SizeLimitsAndTheConvertedLengthLimit)
{
    std::vector<float> out{1.0f};
    // Past 700 MiB: refused before anything is read.
    EXPECT_FALSE(pitchwell::loadBacking(bigFile(2, 44100, 734003200 - 43).c_str(), out));
    EXPECT_TRUE(out.empty());
    // A legal 8000 Hz mono file that would convert to more than the largest 44.1 kHz stereo
    // backing: 33,300,000 source frames × 5.5125 = 183,566,250 frames.
    EXPECT_FALSE(pitchwell::loadBacking(bigFile(1, 8000, 2 * 33'300'000).c_str(), out));
    EXPECT_TRUE(out.empty());
    // The limit is the longest legal 44.1 kHz stereo backing, which still loads.
    EXPECT_EQ(pitchwell::kBackingMaxFrames, 183'500'800);
    EXPECT_EQ(pitchwell::convertedBackingFrames(183'500'800, 44100), pitchwell::kBackingMaxFrames);
    EXPECT_EQ(pitchwell::convertedBackingFrames(33'287'000, 8000), 183'494'587);
}

TEST_F(BackingFileTest, SmallestFileIsFortyFiveBytes)
{
    const std::string path = m_dir + "/one.wav";
    Bytes file = wavBytes({1000}, 1, 44100);
    file.resize(45); // one byte of data: no whole sample
    writeBytes(path, file);
    std::vector<float> out{1.0f};
    ASSERT_TRUE(pitchwell::loadBacking(path.c_str(), out));
    EXPECT_TRUE(out.empty());
    file.resize(44);
    writeBytes(path, file);
    EXPECT_FALSE(pitchwell::loadBacking(path.c_str(), out));
}

} // namespace
