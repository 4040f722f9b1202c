/*
 * Decides whether a newer version is worth telling the user about. updateWorthAnnouncing fetches
 * the published version, compares it with the running one and then checks it against the declined
 * version that decline stored. A failed request or an unexpected answer simply counts as no
 * version, while a browser that fails to open is logged.
 */
#include "services/update_service.h"

#include "core/app_info.h"
#include "core/app_log.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/json_read.h"
#include "core/net/http_client.h"
#include "core/preferences.h"
#include "platform/url_launcher.h"
#include "services/bounded_get.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>

const QString UpdateService::kDeclinedVersionKey = QStringLiteral("update.declinedVersion");

namespace {

const QString kTag = QStringLiteral("update");

// Takes the launcher and the address by value, since the task runs detached and may outlast the
// service.
QCoro::Task<> openLogged(std::shared_ptr<UrlLauncher> launcher, QUrl url)
{
    try {
        co_await launcher->openUrl(std::move(url));
    } catch (...) {
        AppLog::log(kTag, QStringLiteral("could not open browser: %1").arg(describeException(std::current_exception())));
    }
}

} // namespace

UpdateService::UpdateService(Preferences& preferences, DefaultFirebaseOptions options, Clock& clock,
    std::shared_ptr<UrlLauncher> launcher)
    : m_preferences(preferences), m_options(std::move(options)), m_clock(clock), m_launcher(std::move(launcher))
{
}

QCoro::Task<std::optional<QString>> UpdateService::latestWindowsVersion()
{
    if (m_options.siteUrl.isEmpty())
        co_return std::nullopt;
    HttpRequest request = boundedGet(QUrl(m_options.siteUrl + QStringLiteral("/version.json")), kDeadlineMs, m_clock);
    try {
        const HttpResponse response = co_await HttpClient::send(std::move(request));
        if (response.status != 200)
            co_return std::nullopt;
        const Json body = jsonBody(response);
        if (!body.is_object())
            co_return std::nullopt;
        // The JSON object is looked up by the running platform's key; a missing or non-text entry
        // means no version.
        const auto it = body.find(appinfo::kPlatform);
        if (it == body.end() || !it->is_string())
            co_return std::nullopt;
        co_return QString::fromStdString(it->get<std::string>());
    } catch (...) {
        co_return std::nullopt;
    }
}

bool UpdateService::isNewer(const QString& version)
{
    const QStringList mine = version.split(QLatin1Char('.'));
    const QStringList running = QString::fromLatin1(appinfo::kVersion).split(QLatin1Char('.'));
    // Missing or non-numeric parts count as 0, so "1.2" equals "1.2.0".
    const auto number = [](const QStringList& numbers, qsizetype i) -> qint64 {
        if (i >= numbers.size())
            return 0;
        bool ok = false;
        const qint64 n = numbers[i].trimmed().toLongLong(&ok);
        return ok ? n : 0;
    };
    // The first differing part decides, compared as a number: 1.10 is newer than 1.9.
    for (qsizetype i = 0; i < std::max(mine.size(), running.size()); ++i) {
        const qint64 a = number(mine, i);
        const qint64 b = number(running, i);
        if (a != b)
            return a > b;
    }
    return false;
}

QCoro::Task<std::optional<QString>> UpdateService::updateWorthAnnouncing()
{
    const std::optional<QString> latest = co_await latestWindowsVersion();
    if (!latest || !isNewer(*latest))
        co_return std::nullopt;
    // Only the exact declined text is held back, so a later version is announced again. With
    // nothing stored the comparison is false, because latest holds a value here.
    if (m_preferences.getString(kDeclinedVersionKey) == latest)
        co_return std::nullopt;
    AppLog::log(kTag, QStringLiteral("newer %1 build available: %2")
                          .arg(QLatin1String(appinfo::kPlatformDisplayName), *latest));
    co_return latest;
}

QCoro::Task<> UpdateService::decline(QString version)
{
    co_await m_preferences.setString(kDeclinedVersionKey, version);
}

void UpdateService::openDownloadPage()
{
    if (m_options.siteUrl.isEmpty()) {
        AppLog::log(kTag, QStringLiteral("could not open browser: no web site address is set"));
        return;
    }
    fireAndForget(openLogged(m_launcher, QUrl(m_options.siteUrl)));
}
