/*
 * Checks how device names become fixed-size ids, and how ids turn into hex text and back. A name
 * of up to 131 bytes is stored as it is, a longer one as a prefix followed by eight hash bytes,
 * and repeats within one list are numbered before conversion. The helpers build long names and the
 * expected hex on their own, so idToText() is compared with text worked out here, and
 * parseIdText() then closes the loop.
 */
#include "audio_io/device_id.h"

#include <gtest/gtest.h>

#include <string>

using namespace audio_io;

namespace {

// Cycles through A to Z, so a shorter result is a prefix of a longer one: letters(132) starts
// letters(300).
std::string letters(std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char>('A' + i % 26));
    return s;
}

std::string hexOf(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // unsigned char keeps UTF-8 bytes such as 0xc3 positive, so both digit indexes stay within 0
    // to 15.
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

// Length up to the last non-zero byte. Zeros in the middle count, and an all-zero id gives 0.
std::size_t significantBytes(const DeviceId& id)
{
    std::size_t n = id.bytes.size();
    while (n > 0 && id.bytes[n - 1] == 0)
        --n;
    return n;
}

} // namespace

TEST(DeviceIdTest, Fnv1a64MatchesTheReferenceVectors)
{
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
}

TEST(DeviceIdTest, ShortNamesAreTheirOwnBytes)
{
    EXPECT_EQ(idToText(deviceIdForName("Null Output")), "4e756c6c204f7574707574");
    EXPECT_EQ(idToText(deviceIdForName("Monitor of Null Output")), "4d6f6e69746f72206f66204e756c6c204f7574707574");
    const std::string umlaut = "Mikrofon (B\xc3\xbcro)";
    EXPECT_EQ(idToText(deviceIdForName(umlaut)), hexOf(umlaut));
    const std::string longest = letters(131);
    EXPECT_EQ(idToText(deviceIdForName(longest)), hexOf(longest));
}

TEST(DeviceIdTest, LongNamesKeepAPrefixAndTheirHash)
{
    struct Case {
        std::string name;
        const char* hashHex; // FNV-1a 64 of the whole name, high byte first
    };
    std::string unicode;
    for (int i = 0; i < 25; ++i)
        unicode += "\xc3\x9cn\xc3\xaf" "c\xc3\xb8" "d\xc3\xa9-"; // 12 bytes of UTF-8
    const Case cases[] = {
        {letters(132), "71536140107afe69"},
        {unicode, "794902caee03c257"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        const DeviceId id = deviceIdForName(c.name);
        // Holds because both hashes end in a non-zero byte (69 and 57); a trailing zero byte would
        // not be counted.
        EXPECT_EQ(significantBytes(id), kMaxIdBytes);
        const std::string text = idToText(id);
        EXPECT_EQ(text.size(), kMaxIdTextDigits);
        EXPECT_EQ(text.substr(0, 2 * kIdPrefixBytes), hexOf(std::string_view(c.name).substr(0, kIdPrefixBytes)));
        EXPECT_EQ(text.substr(2 * kIdPrefixBytes), c.hashHex);
    }
    // Two long names that agree on the prefix still get different ids.
    EXPECT_NE(deviceIdForName(letters(132)), deviceIdForName(letters(300)));
}

TEST(DeviceIdTest, RepeatedNamesInOneListGetNumberedIds)
{
    // The third "Mic" would become "Mic #3", but the last entry already has that name, so the
    // number moves on to 4.
    const std::vector<std::string> names{"Mic", "Speakers", "Mic", "Mic", "Mic #3"};
    const std::vector<DeviceId> ids = deviceIdsForNames(names);
    ASSERT_EQ(ids.size(), names.size());
    EXPECT_EQ(ids[0], deviceIdForName("Mic"));
    EXPECT_EQ(ids[1], deviceIdForName("Speakers"));
    EXPECT_EQ(ids[2], deviceIdForName("Mic #2"));
    EXPECT_EQ(ids[3], deviceIdForName("Mic #4")); // "Mic #3" belongs to a real device
    EXPECT_EQ(ids[4], deviceIdForName("Mic #3"));
    // A unique name's id does not depend on where it is listed.
    EXPECT_EQ(deviceIdsForNames({"Speakers", "Mic"})[0], ids[1]);
}

TEST(DeviceIdTest, ParserRefusesMalformedTexts)
{
    // Empty, odd length, 257 bytes' worth of digits (514), non-hex letters, and blanks at either
    // end. 513 digits are both odd and too long.
    const std::string cases[] = {"", "4", "4e7", std::string(513, 'a'), std::string(514, 'a'), "zz", "4g", " 4e", "4e "};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 8) + "… (" + std::to_string(text.size()) + ")");
        EXPECT_FALSE(parseIdText(text).has_value());
    }
}

TEST(DeviceIdTest, ParserAcceptsEitherCaseUpToAFullId)
{
    const auto lower = parseIdText("4e756c6c204f7574707574");
    const auto upper = parseIdText("4E756C6C204F7574707574");
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(*lower, deviceIdForName("Null Output"));
    EXPECT_EQ(*upper, *lower);
    // 512 digits make 256 bytes, so index 255 is the last one filled.
    const auto full = parseIdText(std::string(512, 'f'));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->bytes[255], 0xff);
}

TEST(DeviceIdTest, TrailingZeroBytesAreDroppedAndRestored)
{
    DeviceId id;
    id.bytes[0] = 0x01;
    // Byte 1 stays zero between two set bytes and must appear in the text as 00; the zeros after
    // byte 2 are left out.
    id.bytes[2] = 0xa0;
    EXPECT_EQ(idToText(id), "0100a0");
    EXPECT_EQ(parseIdText(idToText(id)), id);
    EXPECT_EQ(idToText(DeviceId{}), "");
    // Long-name ids round-trip through their text too.
    const DeviceId longId = deviceIdForName(letters(300));
    EXPECT_EQ(parseIdText(idToText(longId)), longId);
}
