/*
 * Sends a WAV-to-M4A request to the host over a method channel and checks the answer before
 * handing it on. The shorter overload supplies the host's messenger to the other one, which does
 * the work and turns every failure after its try begins into none.
 */
#include "services/audio_encoder_client.h"

#include "core/app_log.h"
#include "core/async.h"
#include "services/host_messenger.h"
#include "services/method_channel.h"

#include <QFileInfo>

namespace {
const QString kChannel = QStringLiteral("melvarra/audio_encoder");
// Smaller than any real AAC file: a header and nothing else.
constexpr qint64 kMinUsableBytes = 1024;
} // namespace

QCoro::Task<std::optional<QString>> encodeWavToM4a(QString source, QString destination, int bitrateKbps)
{
    return encodeWavToM4a(hostMessenger(), std::move(source), std::move(destination), bitrateKbps);
}

QCoro::Task<std::optional<QString>> encodeWavToM4a(std::shared_ptr<BinaryMessenger> messenger, QString source,
                                                   QString destination, int bitrateKbps)
{
    try {
        const StandardValue arguments(StandardValue::Map{
            {StandardValue::text(QStringLiteral("src")), StandardValue::text(source)},
            {StandardValue::text(QStringLiteral("dst")), StandardValue::text(destination)},
            {StandardValue::text(QStringLiteral("bitrate")), StandardValue(bitrateKbps)},
        });
        QCoro::Task<StandardValue> call =
            invokeMethod(std::move(messenger), kChannel, QStringLiteral("wavToM4a"), arguments);
        const StandardValue answer = co_await std::move(call);
        if (answer.isNull())
            co_return std::nullopt;
        const std::optional<QString> path = answer.toText();
        // Thrown only to reach the catch below, which gives this case the same log line and empty
        // answer as a failed call.
        if (!path)
            throw std::runtime_error("the host answered something other than a path");
        // The check looks at the path the host answered, not at destination, so the two may
        // differ. A file of 1023 bytes is refused, one of 1024 accepted.
        const QFileInfo file(*path);
        if (file.isFile() && file.size() >= kMinUsableBytes)
            co_return QString(*path);
        AppLog::log(QStringLiteral("export"), QStringLiteral("M4A encode produced no usable file"));
    } catch (...) {
        AppLog::log(QStringLiteral("export"),
            QStringLiteral("M4A encode failed, falling back to WAV: ") + describeException(std::current_exception()));
    }
    co_return std::nullopt;
}
