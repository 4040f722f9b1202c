// The take WAV reader against hostile files, the write conversion, and the safe rewrite with every
// step of the swap made to fail through a file-operations fake.

#include "take_wav.h"

#include "support/wav_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

using pitchwell::MonoSignal;
using pitchwell::TakeFileOps;
using namespace wav_bytes;

namespace {

// The declared size is separate from the body so that a test can make the header lie. The pad byte
// follows the real length of the body: five bytes take 4 + 4 + 5 + 1 = 14 in the file.
void chunk(Bytes& b, const char* id, const Bytes& body, std::uint32_t declared)
{
    b.insert(b.end(), id, id + 4);
    put32(b, declared);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2 != 0)
        b.push_back(0);
}

// The honest form: the size is that of the body, without the pad byte.
void chunk(Bytes& b, const char* id, const Bytes& body) { chunk(b, id, body, static_cast<std::uint32_t>(body.size())); }

// Masking gives the two's complement pattern of a negative sample: -200 becomes 0xFF38.
Bytes pcm(const std::vector<int>& samples)
{
    Bytes d;
    for (int s : samples)
        put16(d, static_cast<unsigned>(s) & 0xFFFF);
    return d;
}

// Stereo samples are given interleaved, left then right, so {1, 1, 4, 6} with two channels is two
// frames.
Bytes plainWav(unsigned channels, const std::vector<int>& samples, std::uint32_t rate = 44100)
{
    Bytes c;
    chunk(c, "fmt ", fmtBody(1, channels, rate, 16));
    chunk(c, "data", pcm(samples));
    return riff(c);
}

class TakeWavTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/take_wav_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }

    // Only builds the name; nothing is created, which is how "missing.wav" below stays missing.
    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    // An existing file of that name is replaced, so loops can reuse one name for all their cases.
    std::string write(const std::string& name, const Bytes& bytes) const
    {
        std::ofstream out(path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }

    // A file that cannot be opened reads as empty, so comparing with a non-empty expectation also
    // catches a lost take.
    static Bytes read(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // access follows symbolic links, so a link counts as existing only while its target does.
    static bool exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

    std::string m_dir;
};

// ---------------------------------------------------------------------------------------------
// Reading

TEST_F(TakeWavTest, ChunkWalkFindsFormatAndDataPastOtherChunks)
{
    struct Case {
        const char* name;
        Bytes file;
    };
    Bytes listBefore, listBetween, oddChunk, extensible, twoData;
    chunk(listBefore, "LIST", Bytes(10, 7));
    chunk(listBefore, "fmt ", fmtBody(1, 1, 22050, 16));
    chunk(listBefore, "data", pcm({100, -200, 300}));

    chunk(listBetween, "fmt ", fmtBody(1, 1, 22050, 16));
    chunk(listBetween, "LIST", Bytes(6, 1));
    chunk(listBetween, "data", pcm({100, -200, 300}));

    chunk(oddChunk, "junk", Bytes(5, 0xAB)); // the pad byte must be skipped to find "fmt "
    chunk(oddChunk, "fmt ", fmtBody(1, 1, 22050, 16));
    chunk(oddChunk, "data", pcm({100, -200, 300}));

    // The extensible tag does not say by itself that the samples are PCM; the sub-format in the
    // 40-byte body does, here 1.
    chunk(extensible, "fmt ", fmtBody(0xFFFE, 1, 22050, 16, 40, 1));
    chunk(extensible, "data", pcm({100, -200, 300}));

    chunk(twoData, "fmt ", fmtBody(1, 2, 8000, 16)); // overridden by the later "fmt "
    chunk(twoData, "data", pcm({1, 1, 1, 1}));
    chunk(twoData, "fmt ", fmtBody(1, 1, 22050, 16, 18));
    // The later data chunk wins as well. Keeping the first would give four samples of 1 in place
    // of these three.
    chunk(twoData, "data", pcm({100, -200, 300}));

    const Case cases[] = {{"LIST before fmt", riff(listBefore)},
                          {"LIST between fmt and data", riff(listBetween)},
                          {"odd-sized chunk", riff(oddChunk)},
                          {"40-byte extensible PCM", riff(extensible)},
                          {"last of each kind", riff(twoData)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonoSignal out;
        ASSERT_TRUE(pitchwell::readMonoWav(TakeFileOps::posix(), write("in.wav", c.file), 0, out));
        EXPECT_EQ(out.sampleRate, 22050);
        // Samples are divided by 32768. As a power of two it leaves each 16-bit value exact in a
        // float, so the vectors can be compared with ==.
        EXPECT_EQ(out.samples, (std::vector<float>{100 / 32768.f, -200 / 32768.f, 300 / 32768.f}));
    }
}

TEST_F(TakeWavTest, UnsupportedOrBrokenFilesAreRefusedAndLeaveTheOutputAlone)
{
    struct Case {
        const char* name;
        Bytes file;
    };
    // Puts a format body in front of a small valid data chunk, so the format is the only thing
    // that can cause the refusal. Without data, it is the missing chunk.
    auto withFmt = [](const Bytes& fmt, bool withData = true) {
        Bytes c;
        chunk(c, "fmt ", fmt);
        if (withData)
            chunk(c, "data", pcm({1, 2}));
        return riff(c);
    };
    Bytes notWave = plainWav(1, {1, 2});
    // Offset 8 is the form type, after "RIFF" and the 32-bit size. All the chunks behind it stay
    // valid.
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    Bytes notRiff = plainWav(1, {1, 2});
    std::memcpy(notRiff.data(), "RIFX", 4);
    Bytes shortFmt;
    chunk(shortFmt, "fmt ", Bytes(14, 0)); // under 16 bytes: skipped, so no format at all
    chunk(shortFmt, "data", pcm({1, 2}));
    Bytes truncatedFmt = riff({});
    // The chunk declares 16 bytes but only four follow, so the file ends inside the format body.
    truncatedFmt.insert(truncatedFmt.end(), {'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0});

    // The rate 0x80000000 does not fit the signed sampleRate and would turn negative. An 18-byte
    // extensible body ends before the sub-format, so nothing says that it holds PCM.
    const Case cases[] = {
        {"8-bit", withFmt(fmtBody(1, 1, 44100, 8))},
        {"24-bit", withFmt(fmtBody(1, 1, 44100, 24))},
        {"32-bit integer", withFmt(fmtBody(1, 1, 44100, 32))},
        {"float", withFmt(fmtBody(3, 1, 44100, 32))},
        {"three channels", withFmt(fmtBody(1, 3, 44100, 16))},
        {"zero channels", withFmt(fmtBody(1, 0, 44100, 16))},
        {"rate 0", withFmt(fmtBody(1, 1, 0, 16))},
        {"rate negative as signed", withFmt(fmtBody(1, 1, 0x80000000u, 16))},
        {"18-byte extensible", withFmt(fmtBody(0xFFFE, 1, 44100, 16, 18))},
        {"extensible with float sub-format", withFmt(fmtBody(0xFFFE, 1, 44100, 16, 40, 3))},
        {"no data chunk", withFmt(fmtBody(1, 1, 44100, 16), false)},
        {"fmt under 16 bytes", riff(shortFmt)},
        {"fmt body cut short", truncatedFmt},
        {"not WAVE", notWave},
        {"not RIFF", notRiff},
        {"11 bytes", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}},
        {"empty", Bytes{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Values that no file here could produce. A refusal must leave both alone, so a reader
        // that fills the output before it has finished checking fails this test.
        MonoSignal out{{9.f}, 7};
        EXPECT_FALSE(pitchwell::readMonoWav(TakeFileOps::posix(), write("bad.wav", c.file), 0, out));
        EXPECT_EQ(out.samples, std::vector<float>{9.f});
        EXPECT_EQ(out.sampleRate, 7);
    }
    MonoSignal out{{9.f}, 7};
    // Positions are 32-bit: a (sparse) file of 2 GiB is refused however good its header.
    const std::string huge = write("huge.wav", plainWav(1, {1, 2}));
    // Extends the file to 2^31 bytes, one more than the largest signed 32-bit position, without
    // writing the data.
    ASSERT_EQ(::truncate(huge.c_str(), 0x80000000LL), 0);
    EXPECT_FALSE(pitchwell::readMonoWav(TakeFileOps::posix(), huge, 0, out));
    EXPECT_FALSE(pitchwell::readMonoWav(TakeFileOps::posix(), path("missing.wav"), 0, out));
    EXPECT_FALSE(pitchwell::readMonoWav(TakeFileOps::posix(), "", 0, out));
    EXPECT_EQ(out.sampleRate, 7);
}

TEST_F(TakeWavTest, SkipsSizesAndChannelConversion)
{
    // `skip` counts frames, not samples or bytes, and is 64-bit so that a huge value can be
    // passed.
    struct Case {
        const char* name;
        Bytes file;
        std::uint64_t skip;
        std::vector<float> expected;
    };
    Bytes beyond;
    chunk(beyond, "fmt ", fmtBody(1, 1, 44100, 16));
    chunk(beyond, "data", pcm({1000, 2000, 3000}), 1000); // declares far more than is there
    Bytes streaming;
    chunk(streaming, "fmt ", fmtBody(1, 2, 44100, 16));
    // Ten bytes are two stereo frames and half of a third; the lone 5 must not come out as a
    // sample.
    const Bytes streamingData = pcm({16384, 0, 8192, 8192, 5});
    streaming.insert(streaming.end(), {'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF});
    streaming.insert(streaming.end(), streamingData.begin(), streamingData.end());

    // A take cut off before its writer patched the header, and an empty one with a tag behind it.
    Bytes cutOff;
    chunk(cutOff, "fmt ", fmtBody(1, 2, 44100, 16));
    // Declares 0 although ten bytes follow to the end of the file, so the reader has to go by what
    // is there.
    chunk(cutOff, "data", pcm({16384, 0, 8192, 8192, 5}), 0);
    Bytes emptyThenList;
    chunk(emptyThenList, "fmt ", fmtBody(1, 1, 44100, 16));
    // Here the size 0 is real. Reading on to the end of the file would turn the LIST chunk behind
    // it into samples.
    chunk(emptyThenList, "data", {}, 0);
    chunk(emptyThenList, "LIST", Bytes(6, 'x'));
    Bytes inside;
    chunk(inside, "fmt ", fmtBody(1, 1, 44100, 16));
    // Declares two of its six bytes, so just the first sample counts. A size above zero that fits
    // the file is believed even though more bytes follow.
    chunk(inside, "data", pcm({1000, 2000, 3000}), 2);

    // Stereo frames become (L + R) / 65536: 16384 and 0 give 0.25, and two times -32768 gives -1.
    // A skip of 2^62 frames of two bytes is 2^63 bytes, past a signed 64-bit offset, so it has to
    // be compared with the length before it is used as one.
    const Case cases[] = {
        {"empty data chunk", plainWav(1, {}), 0, {}},
        {"size still 0: to the last whole frame", riff(cutOff), 0, {16384 / 65536.f, 16384 / 65536.f}},
        {"size 0 before another chunk", riff(emptyThenList), 0, {}},
        {"size inside the file stands", riff(inside), 0, {1000 / 32768.f}},
        {"skip at the last frame", plainWav(1, {1, 2, 3}), 3, {}},
        {"skip past the end", plainWav(1, {1, 2, 3}), 1ULL << 62, {}},
        {"skip drops leading frames", plainWav(1, {1, -2, 3}), 1, {-2 / 32768.f, 3 / 32768.f}},
        {"stereo L and −L is silence", plainWav(2, {16384, -16384, 16384, -16384}), 0, {0.f, 0.f}},
        {"stereo averages", plainWav(2, {32767, 32767, -32768, -32768}), 0, {65534 / 65536.f, -1.f}},
        {"stereo skip counts frames", plainWav(2, {1, 1, 4, 6}), 1, {10 / 65536.f}},
        {"declared beyond the file", riff(beyond), 0, {1000 / 32768.f, 2000 / 32768.f, 3000 / 32768.f}},
        // 0xFFFFFFFF must not size a 4 GiB buffer; the half frame at the end is dropped.
        {"streaming header", riff(streaming), 0, {16384 / 65536.f, 16384 / 65536.f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unlike a refusal, success replaces the old contents, so the cases that expect no samples
        // also show that the 9 is gone.
        MonoSignal out{{9.f}, 7};
        ASSERT_TRUE(pitchwell::readMonoWav(TakeFileOps::posix(), write("in.wav", c.file), c.skip, out));
        EXPECT_EQ(out.sampleRate, 44100);
        EXPECT_EQ(out.samples, c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(TakeWavConversion, WriteConversionClampsAndRoundsToEven)
{
    struct Case {
        float in;
        int expected;
    };
    // The scale is 32767: 0.5 gives 16383.5, which lies halfway and goes to the even 16384. -1.0
    // gives -32767, and -32768 is reached only by clamping. NaN has to be caught before the cast,
    // as converting it to an integer is undefined; it ends at 32767.
    const Case cases[] = {{1.5f, 32767},  {-1.5f, -32768}, {0.5f, 16384}, {-0.5f, -16384}, {1.0f, 32767},
                          {-1.0f, -32767}, {0.f, 0},       {std::numeric_limits<float>::quiet_NaN(), 32767},
                          {std::numeric_limits<float>::infinity(), 32767},
                          {-std::numeric_limits<float>::infinity(), -32768}};
    for (const Case& c : cases)
        EXPECT_EQ(pitchwell::toPcm16(c.in), c.expected) << c.in;
}

TEST_F(TakeWavTest, RewriteGivesCanonicalMonoAndRequantises)
{
    // A stereo take with an extra chunk comes back as plain mono; 32767 read back becomes 32766.
    Bytes c;
    chunk(c, "LIST", Bytes(4, 0));
    chunk(c, "fmt ", fmtBody(1, 2, 48000, 16));
    chunk(c, "data", pcm({32767, 32767, -32768, -32768, 100, 300}));
    const std::string take = write("take.wav", riff(c));
    MonoSignal in;
    ASSERT_TRUE(pitchwell::readMonoWav(TakeFileOps::posix(), take, 0, in));
    ASSERT_TRUE(pitchwell::replaceTakeWav(TakeFileOps::posix(), take, in.samples.data(), in.samples.size(), 48000));

    Bytes expected;
    expected.insert(expected.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out the first eight bytes: 44 - 8 + 6 = 42 for three 16-bit samples.
    put32(expected, 36 + 6);
    expected.insert(expected.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(expected, 16);
    put16(expected, 1);
    put16(expected, 1);
    put32(expected, 48000);
    // Bytes per second: 48000 frames of two bytes.
    put32(expected, 96000);
    put16(expected, 2);
    put16(expected, 16);
    expected.insert(expected.end(), {'d', 'a', 't', 'a'});
    put32(expected, 6);
    // Reading divides by 32768 and writing multiplies by 32767, so full scale shrinks by one:
    // 32767 becomes 32766 and -32768 becomes -32767. The third frame averages to 200, small enough
    // to round back to itself.
    const Bytes samples = pcm({32766, -32767, 200});
    expected.insert(expected.end(), samples.begin(), samples.end());
    EXPECT_EQ(read(take), expected);
    EXPECT_FALSE(exists(take + ".tawtmp"));
    EXPECT_FALSE(exists(take + ".tawbak"));

    // Zero samples: a 44-byte file with sizes 36 and 0.
    const float none = 0.f;
    // The pointer is valid although the count is 0, so this tests an empty take and not a null
    // argument.
    ASSERT_TRUE(pitchwell::replaceTakeWav(TakeFileOps::posix(), take, &none, 0, 48000));
    const Bytes empty = read(take);
    ASSERT_EQ(empty.size(), 44u);
    // Bytes 4 to 7 hold the RIFF size and 40 to 43 the data size. The format fields between them
    // were compared above.
    EXPECT_EQ(Bytes(empty.begin() + 4, empty.begin() + 8), (Bytes{36, 0, 0, 0}));
    EXPECT_EQ(Bytes(empty.begin() + 40, empty.end()), (Bytes{0, 0, 0, 0}));

    // More than one 4096-sample block survives the round trip.
    std::vector<float> ramp(10000);
    // A ramp from -1000 to 999, repeated five times. 10000 samples make two full blocks and a last
    // one of 1808, so a lost, repeated or swapped block shows as a wrong value.
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(static_cast<int>(i % 2000) - 1000) / 32768.f;
    ASSERT_TRUE(pitchwell::replaceTakeWav(TakeFileOps::posix(), take, ramp.data(), ramp.size(), 8000));
    MonoSignal back;
    ASSERT_TRUE(pitchwell::readMonoWav(TakeFileOps::posix(), take, 0, back));
    ASSERT_EQ(back.samples.size(), ramp.size());
    EXPECT_EQ(back.sampleRate, 8000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ASSERT_NEAR(back.samples[i], ramp[i], 1.0 / 32768) << i;
}

// Real files, with any step made to fail on demand.
class FakeFileOps final : public TakeFileOps {
public:
    std::FILE* openUtf8File(const std::string& path) override { return posix().openUtf8File(path); }

    std::FILE* createUtf8File(const std::string& path) override
    {
        // Counted before the failure is decided, so refused attempts count as well.
        ++creates;
        if (failCreate)
            return nullptr;
        std::FILE* file = posix().createUtf8File(path);
        // The real file is created first and stays on disk, so there is a temporary to clean up.
        // Writing to /dev/full fails for lack of space, but 48 bytes fit in the stream's buffer,
        // so the error appears only when it is flushed or closed. Code that checks just the fwrite
        // result would miss it.
        if (file && fullDisk) {
            std::fclose(file);
            return std::fopen("/dev/full", "wb");
        }
        return file;
    }

    int removeUtf8File(const std::string& path) override
    {
        removed.push_back(path);
        return posix().removeUtf8File(path);
    }

    int renameUtf8File(const std::string& from, const std::string& to) override
    {
        // Recorded before the refusal, so the list holds the attempts and not only the renames
        // that worked.
        renames.push_back(from + " -> " + to);
        if (failRename && failRename(from, to))
            return -1;
        return posix().renameUtf8File(from, to);
    }

    // Counts and does not sleep, so the retries can be checked without slowing the test.
    void waitBeforeRetry() override { ++waits; }

    bool failCreate = false;
    bool fullDisk = false;
    // Returns true for a rename to refuse. Left empty, it lets each rename through to the real
    // files.
    std::function<bool(const std::string&, const std::string&)> failRename;
    int creates = 0;
    int waits = 0;
    std::vector<std::string> removed;
    std::vector<std::string> renames;
};

TEST_F(TakeWavTest, FailedSwapsLeaveTheTakeAsItWas)
{
    const Bytes original = plainWav(1, {1, 2, 3, 4});
    const std::vector<float> cleaned{0.25f, 0.5f};
    auto ends = [](const std::string& s, const char* suffix) {
        const std::size_t n = std::strlen(suffix);
        // The length is checked first, because s.size() - n would wrap for a string shorter than
        // the suffix.
        return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
    };

    {
        SCOPED_TRACE("temporary never creatable");
        const std::string take = write("a.wav", original);
        FakeFileOps ops;
        ops.failCreate = true;
        EXPECT_FALSE(pitchwell::replaceTakeWav(ops, take, cleaned.data(), cleaned.size(), 44100));
        EXPECT_EQ(ops.creates, 10);
        // As many waits as attempts: it also waits after the last failed one.
        EXPECT_EQ(ops.waits, 10);
        // The take is not touched until the temporary is complete, so a failure up to then needs
        // nothing put back.
        EXPECT_TRUE(ops.renames.empty());
        EXPECT_EQ(read(take), original);
        EXPECT_FALSE(exists(take + ".tawbak"));
    }
    {
        SCOPED_TRACE("short write");
        const std::string take = write("b.wav", original);
        FakeFileOps ops;
        ops.fullDisk = true;
        EXPECT_FALSE(pitchwell::replaceTakeWav(ops, take, cleaned.data(), cleaned.size(), 44100));
        EXPECT_TRUE(ops.renames.empty());
        EXPECT_EQ(read(take), original);
        EXPECT_FALSE(exists(take + ".tawtmp"));
    }
    {
        SCOPED_TRACE("take cannot be moved aside");
        const std::string take = write("c.wav", original);
        FakeFileOps ops;
        // Refuses just the move to the backup name. The final rename reaches the real file system
        // and fails there because the take is still in place.
        ops.failRename = [&](const std::string&, const std::string& to) { return ends(to, ".tawbak"); };
        EXPECT_FALSE(pitchwell::replaceTakeWav(ops, take, cleaned.data(), cleaned.size(), 44100));
        EXPECT_EQ(ops.renames.size(), 20u); // 10 backup attempts, 10 refused final renames
        EXPECT_EQ(ops.waits, 20);
        EXPECT_EQ(read(take), original); // the no-replace rename did not overwrite it
        EXPECT_FALSE(exists(take + ".tawtmp"));
        EXPECT_FALSE(exists(take + ".tawbak"));
    }
    {
        SCOPED_TRACE("final rename fails after the backup");
        const std::string take = write("d.wav", original);
        FakeFileOps ops;
        // Matches on the source name, so moving the take to the backup and moving the backup back
        // both still work. The second is what returns the original bytes.
        ops.failRename = [&](const std::string& from, const std::string&) { return ends(from, ".tawtmp"); };
        EXPECT_FALSE(pitchwell::replaceTakeWav(ops, take, cleaned.data(), cleaned.size(), 44100));
        EXPECT_EQ(read(take), original);
        EXPECT_FALSE(exists(take + ".tawtmp"));
        EXPECT_FALSE(exists(take + ".tawbak"));
    }
}

TEST_F(TakeWavTest, StaleSideFilesNeitherBlockNorRedirectTheRewrite)
{
    const std::string take = write("take.wav", plainWav(1, {1, 2, 3}));
    write("take.wav.tawbak", Bytes(100, 1)); // left by a crash
    const std::string victim = write("victim", Bytes(10, 'v'));
    // Opening the temporary name for writing would follow this link and overwrite the victim, so
    // the stale entry has to be removed, or replaced, before the new file is made.
    ASSERT_EQ(::symlink(victim.c_str(), (take + ".tawtmp").c_str()), 0);

    const std::vector<float> cleaned{0.5f};
    ASSERT_TRUE(pitchwell::replaceTakeWav(TakeFileOps::posix(), take, cleaned.data(), cleaned.size(), 44100));
    MonoSignal back;
    ASSERT_TRUE(pitchwell::readMonoWav(TakeFileOps::posix(), take, 0, back));
    EXPECT_EQ(back.samples, std::vector<float>{16384 / 32768.f});
    EXPECT_EQ(read(victim), Bytes(10, 'v'));
    EXPECT_FALSE(exists(take + ".tawbak"));
    // The victim still exists, so a link left behind would count as existing and fail here.
    EXPECT_FALSE(exists(take + ".tawtmp"));
}

TEST_F(TakeWavTest, RewriteRefusesBadArguments)
{
    const float one = 0.f;
    const std::string take = write("take.wav", plainWav(1, {1}));
    EXPECT_FALSE(pitchwell::replaceTakeWav(TakeFileOps::posix(), "", &one, 1, 44100));
    // Null samples with a count of 1; the other arguments are valid here, and each call in this
    // test has a single bad one.
    EXPECT_FALSE(pitchwell::replaceTakeWav(TakeFileOps::posix(), take, nullptr, 1, 44100));
    EXPECT_FALSE(pitchwell::replaceTakeWav(TakeFileOps::posix(), take, &one, 1, 0));
    EXPECT_FALSE(pitchwell::replaceTakeWav(TakeFileOps::posix(), take, &one, 1, -8000));
    // The refusals must come before the take is moved or rewritten, so its bytes are still the
    // original ones.
    EXPECT_EQ(read(take), plainWav(1, {1}));
}

} // namespace
