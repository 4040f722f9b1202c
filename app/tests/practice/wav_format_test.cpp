/*
 * Feeds hand-assembled WAV bytes to parseWav and compares what it finds, or that it refuses, then
 * checks the exact bytes buildWav writes. The helpers append chunks to a byte list in call order
 * and can declare sizes that do not match the content, which is how the damaged files are made.
 * The table covers chunk walking, data sizes that cannot be taken literally, and the accepted
 * formats and rates. The same helpers also build the expected header for buildWav, so that check
 * does not depend on the parser.
 */
#include "core/audio/wav_format.h"

#include "wav_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

namespace {

using wavfiles::Bytes;

// Little helpers to assemble files chunk by chunk.
void put(Bytes& b, const char* text) { b.insert(b.end(), text, text + std::strlen(text)); }
// Low byte first: 258 becomes 2, 1. Bits above the lowest 16 are dropped.
void put16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// The RIFF size stays 0. Files that start this way still have to parse, so the parser must not
// depend on that field.
Bytes riff() { Bytes b; put(b, "RIFF"); put32(b, 0); put(b, "WAVE"); return b; }
// Byte rate and block align are computed for 2-byte samples whatever bits says. A size above 16 is
// filled up with zeros: 40 adds 24 of them, while a size below 16 would still write 16 bytes.
void fmt(Bytes& b, int channels, std::uint32_t rate, int bits, std::uint32_t size = 16, std::uint32_t tag = 1)
{
    put(b, "fmt ");
    put32(b, size);
    put16(b, tag);
    put16(b, static_cast<std::uint32_t>(channels));
    put32(b, rate);
    put32(b, rate * static_cast<std::uint32_t>(channels) * 2);
    put16(b, static_cast<std::uint32_t>(channels) * 2);
    put16(b, static_cast<std::uint32_t>(bits));
    for (std::uint32_t i = 16; i < size; ++i)
        b.push_back(0);
}
// declared replaces the true size in the header without changing the payload. No pad byte follows
// an odd payload.
void data(Bytes& b, const Bytes& payload, std::optional<std::uint32_t> declared = std::nullopt)
{
    put(b, "data");
    put32(b, declared.value_or(static_cast<std::uint32_t>(payload.size())));
    b.insert(b.end(), payload.begin(), payload.end());
}

// rate, channels and pcm are compared only when parses is true, so refused files leave them at
// their defaults.
struct ParseCase {
    const char* name;
    std::function<Bytes()> file;
    bool parses;
    int rate = 0;
    int channels = 0;
    Bytes pcm{};
};
// GoogleTest finds this by its name and signature and shows the case name in failures instead of a
// dump of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseWavTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseWavTable, FindsFormatAndSampleBytesOrRefuses)
{
    const ParseCase& c = GetParam();
    const Bytes bytes = c.file();
    const auto wav = parseWav(bytes);
    // Has to be an ASSERT: an unexpected refusal then stops here, and the early return below is
    // left for refusals the case expects.
    ASSERT_EQ(wav.has_value(), c.parses);
    if (!wav)
        return;
    EXPECT_EQ(wav->sampleRate, c.rate);
    EXPECT_EQ(wav->channels, c.channels);
    EXPECT_EQ(wav->bitsPerSample, 16);
    EXPECT_EQ(Bytes(wav->pcm.begin(), wav->pcm.end()), c.pcm);
}

// Two mono frames or one stereo frame. With the 8 channels of highestRate it is less than one
// 16-byte frame and still comes back whole, because its declared size fits the file.
const Bytes kPcm{1, 2, 3, 4};

// When the data size is 0, all ones or beyond the file, the samples run to the end and are cut to
// whole frames: 7 stereo bytes give 4, 6 stereo bytes give 4, and 5 mono bytes give 4. A size that
// fits is taken as it stands.
INSTANTIATE_TEST_SUITE_P(
    Files, ParseWavTable,
    ::testing::Values(
        ParseCase{"elevenBytes", [] { Bytes b = riff(); b.pop_back(); return b; }, false},
        ParseCase{"riffWaveOnly", [] { return riff(); }, false},
        ParseCase{"notWave", [] { Bytes b = riff(); b[8] = 'X'; data(b, kPcm); return b; }, false},
        ParseCase{"noFmtIsMono44100", [] { Bytes b = riff(); data(b, kPcm); return b; }, true, 44'100, 1, kPcm},
        ParseCase{"oddChunkIsPadded",
                  [] {
                      Bytes b = riff();
                      put(b, "LIST");
                      put32(b, 3);
                      put(b, "abc");
                      // RIFF chunks start at even offsets, so 3 bytes of content occupy 4. A walk
                      // that ignored the pad would read the next tag one byte early and miss the
                      // stereo 48,000 Hz format.
                      b.push_back(0);
                      fmt(b, 2, 48'000, 16);
                      data(b, kPcm);
                      return b;
                  },
                  true, 48'000, 2, kPcm},
        ParseCase{"dataSizeAllOnesReadsToEnd",
                  [] { Bytes b = riff(); fmt(b, 1, 44'100, 16); data(b, kPcm, 0xFFFFFFFFu); return b; }, true, 44'100,
                  1, kPcm},
        ParseCase{"dataSizeBeyondFileReadsToEnd",
                  [] { Bytes b = riff(); fmt(b, 1, 22'050, 16); data(b, kPcm, 100); return b; }, true, 22'050, 1, kPcm},
        // A take cut off before its writer patched the header: the samples run to the last whole frame.
        ParseCase{"dataSizeZeroReadsToEnd",
                  [] { Bytes b = riff(); fmt(b, 1, 44'100, 16); data(b, kPcm, 0); return b; }, true, 44'100, 1, kPcm},
        ParseCase{"dataSizeZeroDropsTheHalfFrame",
                  [] { Bytes b = riff(); fmt(b, 2, 44'100, 16); data(b, {1, 2, 3, 4, 5, 6, 7}, 0); return b; }, true,
                  44'100, 2, kPcm},
        ParseCase{"dataSizeAllOnesDropsTheHalfFrame",
                  [] { Bytes b = riff(); fmt(b, 2, 44'100, 16); data(b, {1, 2, 3, 4, 5, 6}, 0xFFFFFFFFu); return b; },
                  true, 44'100, 2, kPcm},
        ParseCase{"dataSizeBeyondFileDropsTheHalfFrame",
                  [] { Bytes b = riff(); fmt(b, 1, 44'100, 16); data(b, {1, 2, 3, 4, 5}, 100); return b; }, true,
                  44'100, 1, kPcm},
        // Samples that start like a tag but whose "size" does not fit are samples all the same.
        ParseCase{"dataSizeZeroSamplesLookingLikeATag",
                  [] {
                      Bytes b = riff();
                      fmt(b, 1, 44'100, 16);
                      // Read as a chunk, abcd would have size 0x0000FFFF, or 65,535, with only 4
                      // bytes left behind it. It cannot be one, so all 12 bytes are samples.
                      data(b, {'a', 'b', 'c', 'd', 0xFF, 0xFF, 0, 0, 1, 2, 3, 4}, 0);
                      return b;
                  },
                  true, 44'100, 1, Bytes{'a', 'b', 'c', 'd', 0xFF, 0xFF, 0, 0, 1, 2, 3, 4}},
        // An empty take with a tag chunk behind it stays empty.
        ParseCase{"dataSizeZeroBeforeAChunkIsEmpty",
                  [] {
                      Bytes b = riff();
                      fmt(b, 1, 44'100, 16);
                      data(b, {}, 0);
                      put(b, "LIST");
                      // This size matches the 2 bytes that follow, so LIST is a real chunk and not
                      // the start of unmeasured samples.
                      put32(b, 2);
                      put(b, "ab");
                      return b;
                  },
                  true, 44'100, 1, Bytes{}},
        ParseCase{"dataSizeInsideFileStands",
                  [] { Bytes b = riff(); fmt(b, 1, 44'100, 16); data(b, {1, 2, 3, 4, 5, 6}, 4); return b; }, true,
                  44'100, 1, kPcm},
        ParseCase{"extensible16Bit",
                  [] { Bytes b = riff(); fmt(b, 2, 44'100, 16, 40, 0xFFFE); data(b, kPcm); return b; }, true, 44'100, 2,
                  kPcm},
        ParseCase{"twentyFourBit", [] { Bytes b = riff(); fmt(b, 1, 44'100, 24); data(b, kPcm); return b; }, false},
        ParseCase{"float32", [] { Bytes b = riff(); fmt(b, 1, 44'100, 32, 16, 3); data(b, kPcm); return b; }, false},
        ParseCase{"laterChunksOverride",
                  [] {
                      Bytes b = riff();
                      fmt(b, 1, 44'100, 16);
                      // These two bytes must not appear in the result: the later data chunk
                      // replaces them, as the later fmt replaces mono 44,100 Hz.
                      data(b, {9, 9});
                      fmt(b, 2, 32'000, 16);
                      data(b, kPcm);
                      return b;
                  },
                  true, 32'000, 2, kPcm},
        ParseCase{"truncatedFmtIgnored",
                  [] {
                      Bytes b = riff();
                      data(b, kPcm);
                      put(b, "fmt ");
                      // Declares 16 bytes but only 4 follow. The 2 channels among them must not be
                      // used, so the mono 44,100 Hz default stands.
                      put32(b, 16);
                      put16(b, 1);
                      put16(b, 2);
                      return b;
                  },
                  true, 44'100, 1, kPcm},
        // 24 + 8 + size wraps to 12 in 32 bits: the walk would go round the same two chunks forever.
        ParseCase{"hugeChunkEndsTheWalk",
                  [] {
                      Bytes b = riff();
                      data(b, kPcm);
                      put(b, "JUNK");
                      // 0xFFFFFFEC is 2^32 − 20. The chunk starts at 24, after 12 bytes of RIFF
                      // header and 12 of data chunk, and the wrapped position 12 is that data
                      // chunk again. The samples found before it are kept.
                      put32(b, 0xFFFFFFECu);
                      return b;
                  },
                  true, 44'100, 1, kPcm},
        ParseCase{"noChannels", [] { Bytes b = riff(); fmt(b, 0, 44'100, 16); data(b, kPcm); return b; }, false},
        ParseCase{"rateOneHz", [] { Bytes b = riff(); fmt(b, 1, 1, 16); data(b, kPcm); return b; }, false},
        ParseCase{"rateBelowRange", [] { Bytes b = riff(); fmt(b, 1, 7'999, 16); data(b, kPcm); return b; }, false},
        ParseCase{"rateAboveRange", [] { Bytes b = riff(); fmt(b, 1, 384'001, 16); data(b, kPcm); return b; }, false},
        ParseCase{"rateAllOnes", [] { Bytes b = riff(); fmt(b, 1, 0xFFFFFFFFu, 16); data(b, kPcm); return b; }, false},
        ParseCase{"lowestRate", [] { Bytes b = riff(); fmt(b, 1, 8'000, 16); data(b, kPcm); return b; }, true, 8'000, 1,
                  kPcm},
        ParseCase{"highestRate", [] { Bytes b = riff(); fmt(b, 8, 384'000, 16); data(b, kPcm); return b; }, true,
                  384'000, 8, kPcm}));

TEST(BuildWav, WritesTheCanonicalHeaderThatParsesBack)
{
    const Bytes bytes = buildWav(44'100, 1, std::span<const std::uint8_t>(kPcm));
    ASSERT_EQ(bytes.size(), 48u);
    Bytes expected = riff();
    // The RIFF size leaves out the first 8 bytes: 48 − 8 = 40. The helper wrote 0 there.
    expected[4] = 40;
    fmt(expected, 1, 44'100, 16);
    data(expected, kPcm);
    EXPECT_EQ(bytes, expected); // RIFF size 40, byte rate 88,200, block align 2, data size 4

    // bytes has to stay alive and unchanged in size while wav is in use, since pcm points into it.
    const auto wav = parseWav(bytes);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->sampleRate, 44'100);
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(wav->bytesPerFrame(), 2);
    // A view into the parsed bytes, not a copy.
    EXPECT_EQ(wav->pcm.data(), bytes.data() + 44);
    EXPECT_EQ(Bytes(wav->pcm.begin(), wav->pcm.end()), kPcm);
}

TEST(BuildWav, WritesSamplesLittleEndianWithoutPadding)
{
    // In two's complement −2 is 0xFFFE, 258 is 0x0102 and −32,768 is 0x8000, so a swapped byte
    // order would show in every sample.
    const wavfiles::Samples samples{-2, 258, -32768};
    // Three samples over 3 channels are one 6-byte frame, so the file is 44 + 6 = 50 bytes.
    const Bytes bytes = buildWav(48'000, 3, std::span<const std::int16_t>(samples));
    ASSERT_EQ(bytes.size(), 50u);
    EXPECT_EQ(Bytes(bytes.begin() + 44, bytes.end()), (Bytes{0xFE, 0xFF, 0x02, 0x01, 0x00, 0x80}));
    // 288,000 is 0x046500 and fits in three bytes, so the fourth byte of the field is not read.
    EXPECT_EQ(bytes[28] | bytes[29] << 8 | bytes[30] << 16, 48'000 * 3 * 2);
    EXPECT_EQ(bytes[32], 6);
    // The index counts samples, not bytes: 2 reads bytes 4 and 5, and the sign must survive.
    EXPECT_EQ(wavSampleAt(std::span<const std::uint8_t>(bytes).subspan(44), 2), -32768);
}

} // namespace
