/*
 * Turns one hosted JSON document into an optional announcement and decides whether this user sees
 * it. announcementWorthShowing awaits fetch and then applies the message, platform, build and
 * dismissal checks in turn; dismiss writes the id that the last check compares. A single id is
 * stored under one key, so dismissing a second announcement replaces the first.
 */
#include "services/announcement_service.h"

#include "core/app_info.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/json_read.h"
#include "core/net/http_client.h"
#include "core/preferences.h"
#include "services/bounded_get.h"

#include <QUrl>

#include <cstdio>
#include <stdexcept>

const QString AnnouncementService::kDismissedKey = QStringLiteral("announce.dismissed");

namespace {

// The text of a typed value { "<kind>": "…" }; none when the member or its kind is absent.
// A value of another JSON shape is a malformed document.
std::optional<QString> typedText(const Json& fields, const char* name, const char* kind)
{
    const auto member = fields.find(name);
    if (member == fields.end() || member->is_null())
        return std::nullopt;
    if (!member->is_object())
        throw std::runtime_error(std::string("\"") + name + "\" is not a typed value");
    // Another kind reads as absent: {"integerValue": "5"} asked for "stringValue" gives none,
    // whereas {"stringValue": 5} has the right kind but the wrong JSON type and throws below.
    const auto value = member->find(kind);
    if (value == member->end() || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw std::runtime_error(std::string("\"") + name + "\" holds a " + value->type_name() + ", not text");
    return QString::fromStdString(value->get<std::string>());
}

} // namespace

AnnouncementService::AnnouncementService(Preferences& preferences, DefaultFirebaseOptions options, Clock& clock)
    : m_preferences(preferences), m_options(std::move(options)), m_clock(clock)
{
}

QCoro::Task<std::optional<Announcement>> AnnouncementService::fetch()
{
    // The document lives in the account service's database: none configured, nothing asked.
    if (!m_options.isConfigured())
        co_return std::nullopt;
    // The two-argument arg() fills both places in one pass, so a "%2" inside the first value would
    // not be replaced again.
    HttpRequest request = boundedGet(QUrl(QStringLiteral("%1/v1/projects/%2/databases/(default)/documents/app/announcement")
                                              .arg(m_options.databaseUrl, m_options.projectId)),
        kDeadlineMs, m_clock);
    try {
        const HttpResponse response = co_await HttpClient::send(std::move(request));
        if (response.status != 200)
            co_return std::nullopt;
        const Json body = jsonBody(response);
        if (!body.is_object())
            throw std::runtime_error(std::string("the document is a ") + body.type_name() + ", not an object");
        const auto fields = body.find("fields");
        if (fields == body.end())
            co_return std::nullopt;
        if (!fields->is_object())
            throw std::runtime_error("\"fields\" is not an object");
        const std::optional<QString> id = typedText(*fields, "id", "stringValue");
        const std::optional<QString> message = typedText(*fields, "message", "stringValue");
        // Only absence counts here; an empty message still makes an announcement, which
        // announcementWorthShowing() then drops.
        if (!id || !message)
            co_return std::nullopt;
        std::optional<qint64> showBelowBuild;
        // The number has to arrive as JSON text. Text that doesn't parse, such as "12a", leaves
        // the limit unset, so the build check lets every build through.
        if (const auto text = typedText(*fields, "showBelowBuild", "integerValue")) {
            bool ok = false;
            const qint64 n = text->toLongLong(&ok);
            if (ok)
                showBelowBuild = n;
        }
        co_return Announcement(*id, *message, showBelowBuild, typedText(*fields, "platform", "stringValue"),
            typedText(*fields, "url", "stringValue"), typedText(*fields, "linkLabel", "stringValue"));
    } catch (...) {
        // The debug console only: a missing announcement is nothing the user or the log needs.
        std::fprintf(stderr, "[announce] fetch failed: %s\n",
            qPrintable(describeException(std::current_exception())));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<Announcement>> AnnouncementService::announcementWorthShowing()
{
    const std::optional<Announcement> a = co_await fetch();
    if (!a || a->message().trimmed().isEmpty())
        co_return std::nullopt;
    // Trimmed and lower-cased, so " Windows " matches "windows"; the constant it is compared with
    // has to be lower case.
    if (a->platform()) {
        const QString platform = a->platform()->trimmed().toLower();
        if (!platform.isEmpty() && platform != QLatin1String(appinfo::kPlatform))
            co_return std::nullopt;
    }
    // The limit itself is excluded: with showBelowBuild 120, build 119 sees the message and build
    // 120 does not.
    if (a->showBelowBuild() && *a->showBelowBuild() <= appinfo::kBuild)
        co_return std::nullopt;
    // The ids are compared exactly, so a message published under a new id shows again after an
    // earlier dismissal.
    if (m_preferences.getString(kDismissedKey) == a->id())
        co_return std::nullopt;
    co_return a;
}

QCoro::Task<> AnnouncementService::dismiss(QString id)
{
    co_await m_preferences.setString(kDismissedKey, id);
}
