/*
 * Pins the bytes of method calls and reply envelopes, and the malformed forms that decoding
 * refuses. A call is two standard values back to back, the name and then the arguments. An
 * envelope starts with a flag byte: 00 is followed by one result, 01 by an error's code, message
 * and details. Decoding must use up the input exactly, so both missing and surplus bytes are
 * CodecErrors.
 */
#include "channel/method_codec.h"
#include "channel/standard_codec.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using V = StandardValue;

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

TEST(MethodCodec, CallIsTheNameThenTheArguments)
{
    const V arguments(V::Map{{V::text(QStringLiteral("src")), V::text(QStringLiteral("a.wav"))}});
    const QByteArray bytes = encodeMethodCall(QStringLiteral("go"), arguments);
    // 07 02 676f is the two-byte text "go", 0d 01 opens a map of one entry, and the two texts
    // after it are the key "src" and the value "a.wav".
    EXPECT_EQ(bytes.toHex(), hex("0702676f" "0d01" "0703737263" "0705612e776176").toHex());
    const MethodCall call = decodeMethodCall(bytes);
    EXPECT_EQ(call.method, QStringLiteral("go"));
    EXPECT_EQ(call.arguments, arguments);

    // A name with nothing after it is refused when decoding, so a call without arguments still has
    // to carry a value, read back as null.
    const MethodCall bare = decodeMethodCall(encodeMethodCall(QStringLiteral("ping")));
    EXPECT_EQ(bare.method, QStringLiteral("ping"));
    EXPECT_TRUE(bare.arguments.isNull());
}

TEST(MethodCodec, MalformedCallsAreDecodeErrors)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The third case is the integer 1 followed by null, well formed as values but with no text for
    // a name. The last announces nine bytes of text where three remain.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"name without arguments", hex("0702676f")},
        {"name that is not a text", hex("030100000000")},
        {"bytes after the arguments", hex("0702676f0000")},
        {"name longer than the message", hex("0709676f00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(decodeMethodCall(c.bytes), CodecError);
    }
}

TEST(MethodCodec, ReplyEnvelopes)
{
    const MethodReply success = decodeEnvelope(encodeSuccessEnvelope(V::text(QStringLiteral("out.m4a"))));
    EXPECT_EQ(success.kind, MethodReply::Kind::Success);
    EXPECT_EQ(success.result.toText(), QStringLiteral("out.m4a"));

    const QByteArray errorBytes =
        encodeErrorEnvelope(QStringLiteral("args"), QStringLiteral("src and dst paths are required"));
    // Flag 01, text type 07, size 04 and the four letters of "args" make up the seven bytes.
    EXPECT_EQ(errorBytes.left(7).toHex(), hex("01070461726773").toHex());
    EXPECT_EQ(errorBytes.right(1).toHex(), hex("00").toHex()) << "no details: null";
    const MethodReply error = decodeEnvelope(errorBytes);
    EXPECT_EQ(error.kind, MethodReply::Kind::Error);
    EXPECT_EQ(error.code, QStringLiteral("args"));
    EXPECT_EQ(error.message, QStringLiteral("src and dst paths are required"));
    EXPECT_TRUE(error.details.isNull());

    // An absent message must come back as absent, not as an empty text.
    const MethodReply withDetails = decodeEnvelope(encodeErrorEnvelope(QStringLiteral("e"), std::nullopt, V(42)));
    EXPECT_EQ(withDetails.message, std::nullopt);
    EXPECT_EQ(withDetails.details, V(42));

    EXPECT_EQ(decodeEnvelope(notImplementedEnvelope()).kind, MethodReply::Kind::NotImplemented);
}

TEST(MethodCodec, MalformedEnvelopesAreDecodeErrors)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // In the error cases 07 01 61 is the code "a". After it, 00 stands for an absent message, so
    // "0107016100" ends where the details should begin, and one more 00 would complete it.
    const std::vector<Case> cases = {
        {"unknown flag", hex("0200")},
        {"success without a value", hex("00")},
        {"success with bytes after the value", hex("000000")},
        {"error code that is not a text", hex("01000000")},
        {"error message that is a number", hex("010701610301000000" "00")},
        {"error without details", hex("0107016100")},
        {"error with a fourth value", hex("010701610000" "00")},
        {"truncated result", hex("000701")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(decodeEnvelope(c.bytes), CodecError);
    }
}

} // namespace
