/*
 * Hands out the ID token of one signed-in account, renewing it when little of its life is left,
 * and runs the account's own operations. Those go through the service's withToken, which comes
 * back to idToken here for the token. The service owns its current user, so the user refers back
 * to it weakly to avoid a cycle, and locks it for the length of each operation.
 */
#include "platform/account/rest_account_user.h"

#include "core/clock.h"
#include "platform/account/rest_account_service.h"

#include <QFutureInterface>

#include <qcoro/qcorofuture.h>

// One refresh in flight, shared by the caller that started it and those waiting. error must be set
// before done is finished, since waiters read it as soon as they wake.
struct RestAccountUser::PendingRefresh {
    QFutureInterface<void> done;
    std::exception_ptr error;
};

RestAccountUser::RestAccountUser(std::weak_ptr<RestAccountService> service, StoredAccount record)
    : m_service(std::move(service)), m_record(std::move(record))
{
}

std::shared_ptr<RestAccountService> RestAccountUser::service() const
{
    auto s = m_service.lock();
    if (!s)
        throw AccountError(QStringLiteral("no-current-user"), QStringLiteral("the account service has ended"));
    return s;
}

QCoro::Task<QString> RestAccountUser::idToken(bool forceRefresh)
{
    auto self = shared_from_this();
    auto s = service();
    const qint64 now = s->clock().now().microsecondsSinceEpoch();
    // With a margin of 300 s, a token that lives 3600 s is served from the cache for its first
    // 3300 s; at exactly 300 s left it is refreshed.
    if (!forceRefresh && !m_idToken.isEmpty() && m_idTokenExpiresUs - now > kRefreshMarginUs)
        co_return QString(m_idToken);
    // Forced callers join a running refresh too.
    if (auto pending = m_pendingRefresh) {
        // One refresh at a time: its answer serves every caller that asked meanwhile.
        QFuture<void> finished = pending->done.future();
        co_await finished;
        if (pending->error)
            std::rethrow_exception(pending->error);
        co_return QString(m_idToken);
    }
    auto pending = std::make_shared<PendingRefresh>();
    pending->done.reportStarted();
    m_pendingRefresh = pending;
    try {
        co_await s->refresh(self);
    } catch (...) {
        // Held back rather than let through, because the waiters have to be released after a
        // failure as well.
        pending->error = std::current_exception();
    }
    // Cleared before the waiters wake, so that one asking again starts a new refresh instead of
    // joining the finished one.
    m_pendingRefresh.reset();
    pending->done.reportFinished();
    if (pending->error)
        std::rethrow_exception(pending->error);
    co_return QString(m_idToken);
}

QCoro::Task<> RestAccountUser::reload()
{
    auto self = shared_from_this();
    auto s = service();
    const Json answer = co_await s->withToken(self, QStringLiteral("lookup"), Json::object());
    auto users = answer.find("users");
    if (users == answer.end() || !users->is_array() || users->empty() || !(*users)[0].is_object())
        throw AccountError(QStringLiteral("internal-error"), QStringLiteral("unexpected answer from the account service"));
    const Json& u = (*users)[0];
    const auto text = [&u](const char* key) -> std::optional<QString> {
        auto it = u.find(key);
        if (it == u.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    // Copied after the call, since withToken may have stored a new refresh token in m_record. uid
    // and refresh token are kept; the other fields follow the answer, so a display name no longer
    // sent is dropped.
    StoredAccount next = m_record;
    next.email = text("email");
    next.displayName = text("displayName");
    auto verified = u.find("emailVerified");
    next.emailVerified = verified != u.end() && verified->is_boolean() && verified->get<bool>();
    next.providerIds.clear();
    auto providers = u.find("providerUserInfo");
    if (providers != u.end() && providers->is_array())
        for (const Json& p : *providers)
            if (p.is_object() && p.contains("providerId") && p["providerId"].is_string())
                next.providerIds.append(QString::fromStdString(p["providerId"].get<std::string>()));
    // An unchanged record is not written again.
    if (next != m_record) {
        m_record = next;
        co_await s->keep(self);
    }
}

QCoro::Task<> RestAccountUser::sendEmailVerification()
{
    auto self = shared_from_this();
    auto s = service();
    Json body = Json::object();
    body["requestType"] = "VERIFY_EMAIL";
    co_await s->withToken(self, QStringLiteral("sendOobCode"), body);
}

QCoro::Task<> RestAccountUser::deleteUser()
{
    auto self = shared_from_this();
    auto s = service();
    co_await s->withToken(self, QStringLiteral("delete"), Json::object());
    // The account no longer exists at the service, so the local user and the stored record go too,
    // and listeners are told.
    co_await s->endSession(self);
}
