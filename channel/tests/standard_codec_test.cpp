/*
 * Checks the standard codec from both sides: values survive encoding and decoding, and fixed byte
 * strings pin the wire form so that writer and reader cannot drift together. Further tests cover
 * the size prefixes, the padding at different offsets and the nesting limit. Broken input comes
 * from hand-written cases, from cutting one large sample message at each length and from random
 * damage to it; a failure must surface as CodecError. The last test covers map lookup and the
 * narrowing accessors of the value type itself.
 */
#include "channel/standard_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using V = StandardValue;

// Stops at the first zero byte, so values with embedded zeros are built from a QByteArray with an
// explicit length instead.
V text(const char* utf8) { return V::utf8(QByteArray(utf8)); }

// Entries keep their order and duplicates, since the map is a vector of pairs.
V map(std::initializer_list<std::pair<V, V>> entries) { return V(V::Map(entries)); }
V list(std::initializer_list<V> items) { return V(V::List(items)); }

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// A message with every kind nested in it, for the truncation and mutation sweeps.
V everything()
{
    // Keys include an integer, a list and a null as well as texts. 7 fits in int32 while 1 << 40
    // does not, so both integer forms occur.
    return map({
        {text("null"), V()},
        {text("flags"), list({V(true), V(false)})},
        {V(7), V(qint64(1) << 40)},
        {text("f"), V(-2.25)},
        {text("t"), text("Démo ü")},
        {text("b"), V::bytes(QByteArray("\x00\x01\xff", 3))},
        {text("i32"), V(V::Int32List{1, -2, 3})},
        {text("i64"), V(V::Int64List{std::numeric_limits<qint64>::min(), 0})},
        {text("f64"), V(V::Float64List{0.5, -1e300})},
        {text("f32"), V(V::Float32List{1.5f, -0.25f, 3.0f})},
        {list({V(1.0)}), map({{V(), V(true)}})},
    });
}

TEST(StandardCodec, EveryKindRoundTrips)
{
    struct Case {
        const char* name;
        V value;
    };
    // The integers sit on both sides of the int32 limits: 2147483647 still fits, 2147483648 needs
    // the int64 form, and both must come back as the same kind.
    const std::vector<Case> cases = {
        {"null", V()},
        {"true", V(true)},
        {"false", V(false)},
        {"zero", V(0)},
        {"int32 min", V(qint64(std::numeric_limits<qint32>::min()))},
        {"int32 max", V(qint64(std::numeric_limits<qint32>::max()))},
        {"just above int32", V(qint64(std::numeric_limits<qint32>::max()) + 1)},
        {"just below int32", V(qint64(std::numeric_limits<qint32>::min()) - 1)},
        {"int64 min", V(std::numeric_limits<qint64>::min())},
        {"float64", V(3.141592653589793)},
        {"negative zero", V(-0.0)},
        {"infinity", V(std::numeric_limits<double>::infinity())},
        {"empty text", text("")},
        {"non-ASCII text", text("Démo ü — 🎸")},
        {"text with bytes that are not UTF-8, kept as they came", V::utf8(QByteArray("a\xff\xc3", 3))},
        {"empty bytes", V::bytes({})},
        {"bytes with zeros", V::bytes(QByteArray("\x00\x00\x7f\x80", 4))},
        {"int32 list", V(V::Int32List{0, -1, std::numeric_limits<qint32>::max()})},
        {"int64 list", V(V::Int64List{std::numeric_limits<qint64>::max(), -5})},
        {"float64 list", V(V::Float64List{1.0, -0.5, 1e-300})},
        {"float32 list", V(V::Float32List{0.1f, -7.0f})},
        {"empty typed list", V(V::Float64List{})},
        {"empty list", list({})},
        {"empty map", map({})},
        {"everything nested", everything()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = encodeStandardMessage(c.value);
        // Equality compares the kind as well as the contents, so an empty float64 list that came
        // back as an empty plain list would fail.
        EXPECT_EQ(decodeStandardMessage(bytes), c.value);
    }
}

TEST(StandardCodec, NotANumberRoundTrips)
{
    // NaN is not equal to itself, so it cannot go through the table of equal values; the kind is
    // checked first, then the number.
    const V decoded = decodeStandardMessage(encodeStandardMessage(V(std::nan(""))));
    ASSERT_NE(decoded.get<double>(), nullptr);
    EXPECT_TRUE(std::isnan(*decoded.get<double>()));
}

// The exact wire form, little-endian, padding counted from the start of the message.
TEST(StandardCodec, WireBytes)
{
    struct Case {
        const char* name;
        V value;
        QByteArray bytes;
    };
    // A float64 at the start has its type byte at offset 0, seven zero bytes, then the number at
    // offset 8. A text's size counts bytes, not characters: "é" has size 2. The last two cases
    // need no padding, because the inner list's type and size end exactly at offset 4.
    const std::vector<Case> cases = {
        {"null", V(), hex("00")},
        {"true", V(true), hex("01")},
        {"false", V(false), hex("02")},
        {"small integer as int32", V(qint64(1)), hex("0301000000")},
        {"negative int32", V(-2), hex("03feffffff")},
        {"integer past int32 as int64", V(qint64(1) << 31), hex("040000008000000000")},
        {"float64 padded to 8 from the message start", V(1.0), hex("0600000000000000000000000000f03f")},
        {"text: size then UTF-8", text("é"), hex("0702c3a9")},
        {"bytes", V::bytes(QByteArray("\x01\x02", 2)), hex("08020102")},
        {"int32 list: size, padding to 4", V(V::Int32List{1}), hex("0901000001000000")},
        {"int64 list: size, padding to 8", V(V::Int64List{1}), hex("0a010000000000000100000000000000")},
        {"float64 list: size, padding to 8", V(V::Float64List{1.0}), hex("0b01000000000000000000000000f03f")},
        {"float32 list: size, padding to 4", V(V::Float32List{1.0f}), hex("0e0100000000803f")},
        {"list", list({V(true), V()}), hex("0c020100")},
        {"map: key then value", map({{text("a"), V(false)}}), hex("0d01070161" "02")},
        // The float's type byte sits at offset 4: three bytes of padding reach offset 8.
        {"float64 after an odd prefix", list({V(true), V(true), V(0.0)}),
         hex("0c030101060000000000000000000000")},
        {"float32 list after an odd prefix", list({V(V::Float32List{})}), hex("0c010e00")},
        {"int32 list inside a list", list({V(V::Int32List{2})}), hex("0c01090102000000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each direction is held to the fixed bytes separately; a round trip alone would miss a
        // mistake that writer and reader share.
        EXPECT_EQ(encodeStandardMessage(c.value).toHex(), c.bytes.toHex());
        EXPECT_EQ(decodeStandardMessage(c.bytes), c.value);
    }
}

// Sizes below 254 take one byte, up to 0xFFFF the byte 254 and two bytes, beyond 255 and four.
TEST(StandardCodec, SizeForms)
{
    struct Case {
        int size;
        QByteArray prefix;
    };
    // 253 is the largest size that fits in the single byte, since 254 and 255 announce the longer
    // forms. So 254 becomes fe fe00, and 65536 becomes ff 00000100.
    const std::vector<Case> cases = {
        {0, hex("0800")},
        {253, hex("08fd")},
        {254, hex("08fefe00")},
        {65535, hex("08feffff")},
        {65536, hex("08ff00000100")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const V value = V::bytes(QByteArray(c.size, 'x'));
        const QByteArray bytes = encodeStandardMessage(value);
        EXPECT_EQ(bytes.left(c.prefix.size()).toHex(), c.prefix.toHex());
        // Byte lists have no padding, so the prefix and the contents account for the whole length:
        // 4 + 254 = 258 for size 254.
        EXPECT_EQ(bytes.size(), c.prefix.size() + c.size);
        EXPECT_EQ(decodeStandardMessage(bytes), value);
    }
    // The same sizes count list entries.
    const V items(V::List(254, V(true)));
    // A size of 254 takes the three-byte form here too, although it counts entries rather than
    // bytes.
    const QByteArray listBytes = encodeStandardMessage(items);
    EXPECT_EQ(listBytes.left(4).toHex(), hex("0cfefe00").toHex());
    EXPECT_EQ(decodeStandardMessage(listBytes), items);
}

// Whatever precedes a float64 or a typed list, its elements start on their own alignment.
TEST(StandardCodec, AlignmentAfterEveryPrefixLength)
{
    // The float's type byte moves from offset 2 to 10, which covers every remainder modulo 8.
    for (int prefix = 0; prefix < 9; ++prefix) {
        SCOPED_TRACE(prefix);
        // A true is a single byte on the wire, so the number of items is also the number of bytes
        // by which the float shifts.
        V::List items(size_t(prefix), V(true));
        items.push_back(V(2.5));
        items.push_back(V(V::Float64List{4.0}));
        items.push_back(V(V::Float32List{8.0f}));
        const V value(items);
        const QByteArray bytes = encodeStandardMessage(value);
        const qsizetype floatAt = 2 + prefix; // list type, count, the prefix's bytes
        ASSERT_EQ(quint8(bytes[floatAt]), standardcodec::Float64);
        // Rounds the offset after the type byte up to a multiple of 8. With prefix 3 the type is
        // at 5 and the value at 8, after two padding bytes; with prefix 5 the type is at 7 and no
        // padding is needed; with prefix 6 the type is at 8 and the value at 16.
        const qsizetype valueAt = (floatAt + 1 + 7) / 8 * 8;
        for (qsizetype pad = floatAt + 1; pad < valueAt; ++pad)
            EXPECT_EQ(bytes[pad], '\0');
        double read = 0;
        // Copied rather than read through a cast pointer, which would need an aligned buffer. The
        // bytes are taken in host order, so this expects a little-endian machine.
        std::memcpy(&read, bytes.constData() + valueAt, 8);
        EXPECT_EQ(read, 2.5);
        // Decoding the whole message also covers the two typed lists, whose offsets are not
        // computed here.
        EXPECT_EQ(decodeStandardMessage(bytes), value);
    }
}

TEST(StandardCodec, EmptyMessageIsNull)
{
    EXPECT_TRUE(decodeStandardMessage({}).isNull());
}

TEST(StandardCodec, EveryTruncationIsADecodeError)
{
    const QByteArray whole = encodeStandardMessage(everything());
    // Starts at 1 because a message of length 0 is valid and means null. The outer map announces
    // its entry count up front, so a shorter piece can never pass for a complete value.
    for (qsizetype length = 1; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_THROW(decodeStandardMessage(whole.left(length)), CodecError);
    }
}

TEST(StandardCodec, HostileBytesAreDecodeErrors)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Several cases announce far more than they hold: the int64 list claims 16777215 elements with
    // four bytes left, and the float32 list claims 1000 with six left. The cut float64 has two of
    // its seven padding bytes.
    const std::vector<Case> cases = {
        {"type 5 is not in the codec", hex("05")},
        {"type 15", hex("0f")},
        {"type 255", hex("ff")},
        {"bytes after the value", hex("0000")},
        {"text longer than the message", hex("0705616263")},
        {"text size of 4 GiB", hex("07ffffffffff")},
        {"list of 4 billion entries", hex("0cffffffffff01")},
        {"map of 2 billion entries", hex("0dff0000008001")},
        {"int64 list whose elements pass the end", hex("0affffffff0000000000")},
        {"float32 list of 1000 elements, one there", hex("0efee80300000000803f")},
        {"map entry without its value", hex("0d0100")},
        {"float64 cut inside its padding", hex("060000")},
        {"size prefix cut short", hex("07fe01")},
        {"int32 cut short", hex("030102")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // CodecError is required by type, so a failed allocation would not pass: a size has to be
        // checked against the remaining bytes before memory is reserved for it.
        EXPECT_THROW(decodeStandardMessage(c.bytes), CodecError);
    }
}

TEST(StandardCodec, NestingIsBoundedNotRecursedWithoutLimit)
{
    // Builds lists of one entry inside each other around a null; depth 2 gives 0c01 0c01 00.
    const auto nested = [](int depth) {
        QByteArray bytes;
        for (int i = 0; i < depth; ++i)
            bytes.append(hex("0c01"));
        bytes.append(hex("00"));
        return bytes;
    };
    // The limit itself is still accepted: 256 nested lists decode and 257 are refused.
    EXPECT_NO_THROW(decodeStandardMessage(nested(standardcodec::kMaxNesting)));
    EXPECT_THROW(decodeStandardMessage(nested(standardcodec::kMaxNesting + 1)), CodecError);
    // Deep enough that a reader recursing once per level without a bound could exhaust the stack
    // instead of throwing.
    EXPECT_THROW(decodeStandardMessage(nested(100000)), CodecError);
}

// Random damage to a valid message either still decodes or is a CodecError: no other exception
// (a huge allocation, an out-of-range read) and no crash.
TEST(StandardCodec, DamagedMessagesDecodeOrFailCleanly)
{
    const QByteArray whole = encodeStandardMessage(everything());
    // The fixed seed makes a failing round repeatable with the same standard library.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> position(0, int(whole.size()) - 1);
    // Drawn as int because the distribution is not defined for character types.
    std::uniform_int_distribution<int> byte(0, 255);
    int decoded = 0;
    for (int round = 0; round < 20000; ++round) {
        // Damage does not build up: a round starts from the intact message and overwrites one, two
        // or three positions in turn. Hits may coincide or write the byte already there.
        QByteArray damaged = whole;
        for (int hits = 1 + round % 3; hits > 0; --hits)
            damaged[position(random)] = char(byte(random));
        try {
            // The decoded value is not compared, since damage such as a changed letter in a text
            // gives a different but valid message. An exception of another type escapes the catch
            // below and fails the test.
            decodeStandardMessage(damaged);
            ++decoded;
        } catch (const CodecError&) {
        }
    }
    // Both outcomes happen: the sweep reaches past the first bytes.
    EXPECT_GT(decoded, 0);
    EXPECT_LT(decoded, 20000);
}

TEST(StandardValue, MapLookupAndNarrowing)
{
    // The key "k" appears twice on purpose, and 3 shows that lookup works with keys that are not
    // texts.
    const V m = map({{text("k"), V(1)}, {text("k"), V(2)}, {V(3), text("three")}});
    ASSERT_NE(m.find(QStringLiteral("k")), nullptr);
    EXPECT_EQ(*m.find(QStringLiteral("k")), V(2)) << "the last entry wins, as when a map is built entry by entry";
    EXPECT_EQ(m.find(V(3))->toText(), QStringLiteral("three"));
    EXPECT_EQ(m.find(QStringLiteral("missing")), nullptr);
    EXPECT_EQ(V(1).find(QStringLiteral("k")), nullptr) << "not a map";

    // Narrowing refuses rather than wraps: 2147483647 is returned and one more gives nothing. Nor
    // does it parse, so the text "192" is not an integer.
    EXPECT_EQ(V(qint64(std::numeric_limits<qint32>::max())).toInt32(), std::numeric_limits<qint32>::max());
    EXPECT_EQ(V(qint64(std::numeric_limits<qint32>::max()) + 1).toInt32(), std::nullopt);
    EXPECT_EQ(text("192").toInt32(), std::nullopt);
    EXPECT_EQ(V::utf8(QByteArray("a\xff", 2)).toText(), QStringLiteral("a\uFFFD"));
    // Bytes are a kind of their own and are not read as text, even when they would be valid UTF-8.
    EXPECT_EQ(V::bytes("a").toText(), std::nullopt);
}

} // namespace
