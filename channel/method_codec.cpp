/*
 * Lays method calls and replies out as standard values written back to back in one buffer, with no
 * overall length or separator between them. Decoding therefore has to read in exactly the order of
 * encoding, and then checks that the buffer is used up.
 */
#include "channel/method_codec.h"

#include "channel/standard_codec.h"

using standardcodec::Reader;
using standardcodec::Writer;

namespace {

void expectEnd(const Reader& reader, const char* what)
{
    if (!reader.atEnd())
        throw CodecError(std::string(what) + ": bytes after the last value");
}

} // namespace

QByteArray encodeMethodCall(const QString& method, const StandardValue& arguments)
{
    Writer writer;
    writer.writeValue(StandardValue::text(method));
    writer.writeValue(arguments);
    return writer.take();
}

MethodCall decodeMethodCall(const QByteArray& message)
{
    Reader reader(message);
    // Read as a general value first, so a name of another type gets its own error instead of being
    // misread.
    const StandardValue method = reader.readValue();
    const std::optional<QString> name = method.toText();
    if (!name)
        throw CodecError("invalid method call: the method name is not a text");
    MethodCall call{*name, reader.readValue()};
    expectEnd(reader, "invalid method call");
    return call;
}

QByteArray encodeSuccessEnvelope(const StandardValue& result)
{
    Writer writer;
    // A raw flag byte, not an encoded value; it also keeps a success with a null result distinct
    // from the empty, not implemented reply.
    writer.writeByte(0);
    writer.writeValue(result);
    return writer.take();
}

QByteArray encodeErrorEnvelope(const QString& code, const std::optional<QString>& message, const StandardValue& details)
{
    Writer writer;
    writer.writeByte(1);
    writer.writeValue(StandardValue::text(code));
    writer.writeValue(message ? StandardValue::text(*message) : StandardValue());
    writer.writeValue(details);
    return writer.take();
}

MethodReply decodeEnvelope(const QByteArray& reply)
{
    MethodReply out;
    // kind keeps its default, NotImplemented.
    if (reply.isEmpty())
        return out;
    Reader reader(reply);
    const quint8 flag = reader.readByte();
    if (flag == 0) {
        out.kind = MethodReply::Kind::Success;
        out.result = reader.readValue();
    } else if (flag == 1) {
        out.kind = MethodReply::Kind::Error;
        const std::optional<QString> code = reader.readValue().toText();
        if (!code)
            throw CodecError("invalid envelope: the error code is not a text");
        out.code = *code;
        const StandardValue message = reader.readValue();
        // Null is a valid message and has no text, so it is let through here while any other
        // non-text value is refused.
        if (!message.isNull() && !message.toText())
            throw CodecError("invalid envelope: the error message is neither text nor null");
        out.message = message.toText();
        out.details = reader.readValue();
    } else {
        throw CodecError("invalid envelope: unknown reply flag " + std::to_string(flag));
    }
    expectEnd(reader, "invalid envelope");
    return out;
}
