/*
 * Carries one method call over the messenger and turns the reply envelope into a value or an
 * exception. The call is encoded, the answer bytes are awaited and decoded, and the reply's kind
 * then decides the outcome, with missing handlers, error replies and undecodable answers all
 * raised as the same exception type.
 */
#include "services/method_channel.h"

#include "channel/method_codec.h"
#include "channel/standard_codec.h"

#include <qcoro/qcorofuture.h>

namespace {

std::string describe(const QString& code, const std::optional<QString>& message)
{
    // Code "codec" with message "bad" gives "codec: bad"; without a message the code stands alone.
    return (message ? code + QStringLiteral(": ") + *message : code).toStdString();
}

MethodCallError notImplemented(const QString& channel, const QString& method)
{
    return MethodCallError(QStringLiteral("notImplemented"),
        QStringLiteral("no implementation found for method %1 on channel %2").arg(method, channel));
}

} // namespace

// The base class is initialised before the members, so describe() reads code and message before
// they are moved from.
MethodCallError::MethodCallError(QString code, std::optional<QString> message, StandardValue details)
    : std::runtime_error(describe(code, message)), m_code(std::move(code)), m_message(std::move(message)),
      m_details(std::move(details))
{
}

QCoro::Task<StandardValue> invokeMethod(std::shared_ptr<BinaryMessenger> messenger, QString channel, QString method,
                                        StandardValue arguments)
{
    if (!messenger)
        throw notImplemented(channel, method);
    QFuture<QByteArray> pending = messenger->send(channel, encodeMethodCall(method, arguments));
    const QByteArray answer = co_await pending;
    MethodReply reply;
    try {
        reply = decodeEnvelope(answer);
    } catch (const CodecError& e) {
        throw MethodCallError(QStringLiteral("codec"), QString::fromUtf8(e.what()));
    }
    switch (reply.kind) {
    case MethodReply::Kind::NotImplemented:
        throw notImplemented(channel, method);
    case MethodReply::Kind::Error:
        throw MethodCallError(reply.code, reply.message, reply.details);
    case MethodReply::Kind::Success:
        break;
    }
    co_return StandardValue(reply.result);
}
