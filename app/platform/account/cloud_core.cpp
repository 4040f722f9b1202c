/*
 * Checks the backend options and keeps them for the clients, stopping at the first value that
 * fails.
 */
#include "platform/account/cloud_core.h"

#include <QUrl>

#include <stdexcept>

namespace {

void requireAddress(const QString& name, const QString& address)
{
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        throw std::runtime_error("the " + name.toStdString() + " address is not a web address");
}

} // namespace

QCoro::Task<> CloudCore::initializeApp(DefaultFirebaseOptions options)
{
    if (options.apiKey.trimmed().isEmpty())
        throw std::runtime_error("no API key");
    if (options.projectId.trimmed().isEmpty())
        throw std::runtime_error("no project id");
    requireAddress(QStringLiteral("account"), options.accountUrl);
    requireAddress(QStringLiteral("token"), options.tokenUrl);
    requireAddress(QStringLiteral("database"), options.databaseUrl);
    // Stored only after every check, so a failed call leaves the earlier options in place.
    m_options = std::move(options);
    // Makes this a coroutine, so the errors above reach the caller on awaiting the task.
    co_return;
}
