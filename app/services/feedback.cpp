/*
 * Packs a user's feedback into a typed-field JSON document and posts it over HTTP. Sign-in lookup
 * and sending sit in separate try blocks, so a failed token costs only the authorisation, while a
 * failure in the send makes the answer false. The overload that takes a registry works out the
 * backend and the account component, then hands over to the one that takes a FeedbackTarget.
 * Outcomes go to the debug output.
 */
#include "services/feedback.h"

#include "core/app_info.h"
#include "core/app_log.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/json_read.h"
#include "platform/account/account_service.h"
#include "platform/plugin_registry.h"

#include <QDebug>
#include <QUrl>

namespace {

constexpr qsizetype kMaxMessage = 2000;
constexpr int kLogChars = 3000;

// The database's REST format wraps each value in an object that names its type: "bug" becomes
// {"stringValue": "bug"}.
Json stringField(const QString& text) { return Json{{"stringValue", text.toStdString()}}; }

void debugLine(const QString& text) { qDebug().noquote() << text; }

} // namespace

QCoro::Task<bool> submitFeedback(QString message, QString kind, FeedbackTarget target)
{
    // A build without an account service has nowhere of its own to send to.
    if (!target.backend.isConfigured()) {
        debugLine(QStringLiteral("[feedback] not sent: no account service is configured"));
        co_return false;
    }
    QString token;
    std::optional<QString> email;
    try {
        std::shared_ptr<AccountUser> user = target.accounts ? target.accounts->currentUser() : nullptr;
        if (user) {
            email = user->email();
            QCoro::Task<QString> idToken = user->idToken();
            token = co_await std::move(idToken);
        }
    } catch (...) {
        // An empty token is the signal further down to leave out the Authorization header, so the
        // post still goes ahead.
        token.clear();
    }

    try {
        Json fields = Json::object();
        fields["type"] = stringField(kind);
        // Trimming comes before the cut, so outer blanks don't use up the limit: 10 spaces and
        // 2005 letters leave the first 2000 letters.
        fields["message"] = stringField(message.trimmed().left(kMaxMessage));
        if (kind == QStringLiteral("bug")) {
            QCoro::Task<QString> tail = AppLog::tail(kLogChars);
            fields["log"] = stringField(co_await std::move(tail));
        }
        if (email && !email->isEmpty())
            fields["email"] = stringField(*email);
        fields["platform"] = stringField(QString::fromLatin1(appinfo::kPlatform));
        fields["appVersion"] = stringField(QString::fromLatin1(appinfo::kVersion));
        fields["createdAt"] = Json{{"timestampValue", Clock::instance().now().toUtc().toIsoStdString()}};
        const QByteArray body = jsonwrite::dumpUtf8(Json{{"fields", fields}});

        HttpHeaders headers{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
        if (!token.isEmpty())
            headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()});
        const QUrl url(QStringLiteral("%1/v1/projects/%2/databases/(default)/documents/feedback")
                           .arg(target.backend.databaseUrl, target.backend.projectId));
        QCoro::Task<HttpResponse> post =
            HttpClient::request(QByteArrayLiteral("POST"), url, headers, body, target.timeouts.feedbackMs);
        const HttpResponse answer = co_await std::move(post);
        // Any completed request is logged with its status, but only 200 counts as success: a 403
        // is logged here and answers false.
        debugLine(QStringLiteral("[feedback] sent: HTTP %1").arg(answer.status));
        co_return answer.status == 200;
    } catch (...) {
        debugLine(QStringLiteral("[feedback] send failed: %1").arg(describeException(std::current_exception())));
        co_return false;
    }
}

QCoro::Task<bool> submitFeedback(QString message, QString kind, const PluginRegistry& registry,
    const Preferences& preferences)
{
    FeedbackTarget target;
    target.backend = DefaultFirebaseOptions::fromPreferences(preferences);
    try {
        target.accounts = registry.get<AccountService>(QStringLiteral("cloud authentication"));
    } catch (...) {
        // A null account component is treated by the other overload like having no signed-in user.
        target.accounts.reset();
    }
    // The registry and preferences references are used only before the first suspension; the send
    // owns its target by value.
    QCoro::Task<bool> send = submitFeedback(std::move(message), std::move(kind), std::move(target));
    co_return co_await std::move(send);
}
