#pragma once

#include "channel/standard_value.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The standard method codec over the standard message codec. A call is the method name (a
// text) followed by the arguments; a reply envelope is empty (not implemented), 0 and the
// result (success) or 1, code, message (text or null) and details (error). Decoding throws
// CodecError for anything else, trailing bytes included.

struct MethodCall {
    QString method;
    StandardValue arguments;
};

struct MethodReply {
    enum class Kind { NotImplemented, Success, Error };
    Kind kind = Kind::NotImplemented;
    StandardValue result;                // success
    QString code;                        // error
    std::optional<QString> message;      // error
    StandardValue details;               // error
};

QByteArray encodeMethodCall(const QString& method, const StandardValue& arguments = {});
MethodCall decodeMethodCall(const QByteArray& message);

QByteArray encodeSuccessEnvelope(const StandardValue& result);
QByteArray encodeErrorEnvelope(const QString& code, const std::optional<QString>& message = std::nullopt,
                               const StandardValue& details = {});
// Not implemented is the empty reply.
inline QByteArray notImplementedEnvelope() { return {}; }
MethodReply decodeEnvelope(const QByteArray& reply);
