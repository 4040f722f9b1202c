/*
 * Talks to the account backend over HTTP and keeps at most one signed-in user, whose changes it
 * reports to listeners. Operations build a JSON body and go through accountCall to post, which
 * returns the answer or throws an AccountError; calls that need a signed-in user pass through
 * withToken first. The first subscribe starts reading the stored sign-in, and no event goes out
 * until that read has ended. Another sign-in or a sign-out can happen during an await, so
 * endSession and keep compare their user with m_user before acting.
 */
#include "platform/account/rest_account_service.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/json_read.h"
#include "platform/account/cloud_core.h"
#include "platform/account/rest_account_user.h"
#include "platform/account/token_store.h"

#include <QUrlQuery>

#include <cstdio>

namespace {

void debugConsole(const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); }

// The codes after which a refused refresh ends the sign-in. Others, such as
// "network-request-failed", are passed on with the user still signed in, so a lost connection
// signs nobody out.
bool endsSession(const QString& code)
{
    return code == QLatin1String("token-expired") || code == QLatin1String("invalid-refresh-token") ||
           code == QLatin1String("user-disabled") || code == QLatin1String("user-not-found");
}

AccountError internalError() { return AccountError(QStringLiteral("internal-error"), QStringLiteral("unexpected answer from the account service")); }

// A missing key, a null and a value of another type all give nullopt, so each caller decides
// whether the field is required. An empty string still counts as present.
std::optional<QString> textOf(const Json& j, const char* key)
{
    auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// "3600" (or 3600) seconds; 3600 when absent or unreadable.
qint64 lifetimeSeconds(const Json& j, const char* key)
{
    auto it = j.find(key);
    if (it != j.end()) {
        if (it->is_number_integer())
            return it->get<qint64>();
        if (it->is_string()) {
            bool ok = false;
            // Text such as "abc" clears ok, and "0" or "-5" fails the test for a positive number;
            // all of them end at the default below.
            const qint64 s = QString::fromStdString(it->get<std::string>()).toLongLong(&ok);
            if (ok && s > 0)
                return s;
        }
    }
    return 3600;
}

} // namespace

RestAccountService::RestAccountService(
    std::shared_ptr<CloudCore> core, std::shared_ptr<TokenStore> store, NetworkTimeouts timeouts, Clock* clock)
    : m_core(std::move(core)), m_store(std::move(store)), m_timeouts(timeouts), m_clock(clock)
{
}

RestAccountService::~RestAccountService() = default;

// The clock given to the constructor wins; without one the shared instance is used. Token expiry
// is both set and checked through here, so the two must stay on the same clock.
Clock& RestAccountService::clock() const { return m_clock ? *m_clock : Clock::instance(); }

QString RestAccountService::codeForMessage(const QString& message)
{
    // Only the part before " : " is the code, the rest is detail: "WEAK_PASSWORD : too short"
    // gives the head "WEAK_PASSWORD". Without the separator the whole message is the head.
    const qsizetype cut = message.indexOf(QStringLiteral(" : "));
    const QString head = (cut >= 0 ? message.left(cut) : message).trimmed();
    static const std::map<QString, QString> table{
        {QStringLiteral("EMAIL_EXISTS"), QStringLiteral("email-already-in-use")},
        {QStringLiteral("EMAIL_NOT_FOUND"), QStringLiteral("user-not-found")},
        {QStringLiteral("INVALID_PASSWORD"), QStringLiteral("wrong-password")},
        {QStringLiteral("INVALID_LOGIN_CREDENTIALS"), QStringLiteral("invalid-credential")},
        {QStringLiteral("USER_DISABLED"), QStringLiteral("user-disabled")},
        {QStringLiteral("INVALID_EMAIL"), QStringLiteral("invalid-email")},
        {QStringLiteral("WEAK_PASSWORD"), QStringLiteral("weak-password")},
        {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), QStringLiteral("too-many-requests")},
        {QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"), QStringLiteral("requires-recent-login")},
    };
    auto it = table.find(head);
    if (it != table.end())
        return it->second;
    // A message outside the table is respelled: "TOKEN_EXPIRED" becomes "token-expired" and
    // "INVALID_ID_TOKEN" becomes "invalid-id-token". endsSession and withToken compare with codes
    // made this way, so a change here changes when sessions end and calls are repeated.
    return head.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

std::shared_ptr<AccountUser> RestAccountService::currentUser() const { return m_user; }

AccountSubscription RestAccountService::subscribe(AccountStateListener listener)
{
    // Added before the load starts, so that the notify() at the end of loadStored cannot miss this
    // listener.
    const quint64 id = m_listeners.add(std::move(listener));
    const std::weak_ptr<const RestAccountService> weak = weak_from_this();
    // The store is read once, for the first listener. One that arrives while the read is running
    // takes neither branch: it is already in m_listeners and gets its first event from loadStored.
    if (!m_loadStarted) {
        m_loadStarted = true;
        fireAndForget(loadStored());
    } else if (m_loaded) {
        // The current state, on a later turn like every other first event.
        m_listeners.reportLater(weak, id, [this]() { return std::shared_ptr<AccountUser>(m_user); });
    }
    return m_listeners.subscription(weak, id);
}

QCoro::Task<> RestAccountService::loadStored()
{
    // Nobody waits for this task, so it must keep the service alive itself while the store is
    // being read.
    auto self = shared_from_this();
    std::optional<StoredAccount> stored;
    if (m_store) {
        stored = co_await m_store->read();
        if (!stored && !m_store->lastReadProblem().isEmpty())
            debugConsole(QStringLiteral("[auth] the stored sign-in could not be read: ") + m_store->lastReadProblem());
    }
    // Until here notify() stays silent, also for a sign-in that finished during the read; the call
    // below then reports that user. It is set when nothing was stored too, as listeners would
    // otherwise never hear that nobody is signed in.
    m_loaded = true;
    // A sign-in that finished meanwhile wins over the stored one.
    if (stored && !m_user)
        m_user = std::make_shared<RestAccountUser>(weak_from_this(), *stored);
    notify();
}

void RestAccountService::notify()
{
    if (!m_loaded)
        return; // the first event waits for the stored sign-in
    const std::shared_ptr<AccountUser> user = m_user;
    // Goes through a snapshot because a listener may subscribe or unsubscribe while it is being
    // called. The user is held in a local for the same reason: the whole round gets the same one,
    // even if a listener changes m_user.
    for (const auto& fn : m_listeners.snapshot())
        fn(user);
}

void RestAccountService::setUser(std::shared_ptr<RestAccountUser> user)
{
    m_user = std::move(user);
    notify();
}

QCoro::Task<Json> RestAccountService::post(QUrl url, QByteArray contentType, QByteArray body)
{
    HttpHeaders headers{{"Content-Type", contentType}};
    HttpResponse response;
    try {
        response = co_await HttpClient::request("POST", url, headers, body, m_timeouts.accountMs);
    } catch (const NetworkError& e) {
        // Turned into an AccountError so that callers have one error type to handle for transport
        // and service failures.
        throw AccountError(QStringLiteral("network-request-failed"), e.message());
    }
    // Parsed before the status is looked at, because refusals carry their reason as JSON too. A
    // body that is no JSON object, such as a proxy's HTML page, is an internal error whatever the
    // status.
    const std::optional<Json> parsed = jsonread::tryParse(response.body);
    if (!parsed || !parsed->is_object())
        throw internalError();
    const Json& j = *parsed;
    if (response.status == 200)
        co_return j;
    auto err = j.find("error");
    if (err == j.end() || !err->is_object())
        throw internalError();
    const auto message = textOf(*err, "message");
    if (!message)
        throw internalError();
    // For example, {"error":{"message":"EMAIL_EXISTS"}} is thrown as "email-already-in-use". The
    // code also serves as the error's text, so the service's own wording is not passed on.
    const QString code = codeForMessage(*message);
    throw AccountError(code, code);
}

QCoro::Task<Json> RestAccountService::accountCall(QString op, Json body)
{
    // A missing core and a core without options are treated alike: the call fails with "no-app"
    // before anything is sent.
    const auto options = m_core ? m_core->options() : std::nullopt;
    if (!options)
        throw AccountError(QStringLiteral("no-app"), QStringLiteral("the backend is not initialised"));
    QUrl url(options->accountUrl + QStringLiteral("/v1/accounts:") + op);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), options->apiKey);
    url.setQuery(query);
    const QByteArray payload = QByteArray::fromStdString(body.dump());
    co_return co_await post(url, "application/json", payload);
}

// Sign-in and sign-up differ only in op. Nothing is published until the answer is checked and the
// user reloaded, so a failure up to then leaves m_user as it was.
QCoro::Task<std::shared_ptr<AccountUser>> RestAccountService::signedIn(QString op, QString email, QString password)
{
    auto self = shared_from_this();
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    body["returnSecureToken"] = true;
    const Json answer = co_await accountCall(op, body);
    StoredAccount record;
    record.uid = textOf(answer, "localId").value_or(QString());
    record.email = textOf(answer, "email");
    record.displayName = textOf(answer, "displayName");
    record.refreshToken = textOf(answer, "refreshToken").value_or(QString());
    const auto idToken = textOf(answer, "idToken");
    // Without a uid and both tokens the session could not be used or resumed. E-mail and display
    // name may be missing.
    if (record.uid.isEmpty() || record.refreshToken.isEmpty() || !idToken)
        throw internalError();
    auto user = std::make_shared<RestAccountUser>(weak_from_this(), record);
    user->m_idToken = *idToken;
    // Counted from the arrival of the answer, in microseconds: "3600" gives now + 3,600,000,000.
    user->m_idTokenExpiresUs = clock().now().microsecondsSinceEpoch() + lifetimeSeconds(answer, "expiresIn") * 1000000;
    // The user is complete (verified flag, providers) before anyone hears of it.
    co_await user->reload();
    // Must come before keep(), which passes over a user when m_user is a different one; in the
    // other order, switching accounts would leave the new one unsaved. Listeners also need not
    // wait for the store.
    setUser(user);
    co_await keep(user);
    co_return std::shared_ptr<AccountUser>(user);
}

QCoro::Task<std::shared_ptr<AccountUser>> RestAccountService::signInWithEmailAndPassword(QString email, QString password)
{
    co_return co_await signedIn(QStringLiteral("signInWithPassword"), std::move(email), std::move(password));
}

QCoro::Task<std::shared_ptr<AccountUser>> RestAccountService::createUserWithEmailAndPassword(
    QString email, QString password)
{
    co_return co_await signedIn(QStringLiteral("signUp"), std::move(email), std::move(password));
}

QCoro::Task<> RestAccountService::sendPasswordResetEmail(QString email)
{
    auto self = shared_from_this();
    Json body = Json::object();
    body["requestType"] = "PASSWORD_RESET";
    body["email"] = email.toStdString();
    co_await accountCall(QStringLiteral("sendOobCode"), body);
}

QCoro::Task<> RestAccountService::signOut()
{
    auto self = shared_from_this();
    // Without a current user there may still be a stored sign-in, for instance when nothing has
    // been loaded yet, so the store is erased all the same. No event follows, as m_user does not
    // change.
    if (m_user)
        co_await endSession(m_user);
    else if (m_store)
        co_await m_store->erase();
}

QCoro::Task<> RestAccountService::endSession(std::shared_ptr<RestAccountUser> user)
{
    auto self = shared_from_this();
    if (m_user != user)
        co_return; // another sign-in replaced it meanwhile
    // Cleared before the await, so currentUser() is already null while the store is being erased.
    // Listeners hear of it afterwards, with whatever m_user is by then.
    m_user.reset();
    if (m_store)
        co_await m_store->erase();
    notify();
}

QCoro::Task<> RestAccountService::keep(std::shared_ptr<RestAccountUser> user)
{
    auto self = shared_from_this();
    // A user that another sign-in has replaced must not overwrite the newer account's record.
    if (!m_store || (m_user && m_user != user))
        co_return;
    try {
        co_await m_store->write(user->m_record);
    } catch (const std::exception& e) {
        // Only logged: the user stays signed in for this run, but the next start may not find this
        // sign-in.
        debugConsole(QStringLiteral("[auth] the sign-in could not be kept: ") + QString::fromUtf8(e.what()));
    }
}

// Called from RestAccountUser::idToken, which lets one refresh per user run at a time. It returns
// nothing; the new token and its expiry are put into the user.
QCoro::Task<> RestAccountService::refresh(std::shared_ptr<RestAccountUser> user)
{
    auto self = shared_from_this();
    const auto options = m_core ? m_core->options() : std::nullopt;
    if (!options)
        throw AccountError(QStringLiteral("no-app"), QStringLiteral("the backend is not initialised"));
    QUrl url(options->tokenUrl + QStringLiteral("/v1/token"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), options->apiKey);
    url.setQuery(query);
    // The token is percent-encoded because a form body gives some characters a meaning: a raw "+"
    // would arrive as a space, so "a+b" is sent as "a%2Bb".
    const QByteArray form = "grant_type=refresh_token&refresh_token=" +
                            QUrl::toPercentEncoding(user->m_record.refreshToken);
    Json answer;
    // co_await is not allowed inside a catch block, so the refusal is carried out of it and the
    // session ended below.
    std::optional<AccountError> refused;
    try {
        answer = co_await post(url, "application/x-www-form-urlencoded", form);
    } catch (const AccountError& e) {
        if (!endsSession(e.code()))
            throw;
        refused = e;
    }
    if (refused) {
        co_await endSession(user);
        throw *refused;
    }
    // The token service spells its fields "id_token" and "expires_in", where the account calls use
    // "idToken" and "expiresIn".
    const auto idToken = textOf(answer, "id_token");
    if (!idToken)
        throw internalError();
    user->m_idToken = *idToken;
    user->m_idTokenExpiresUs = clock().now().microsecondsSinceEpoch() + lifetimeSeconds(answer, "expires_in") * 1000000;
    const auto refreshToken = textOf(answer, "refresh_token");
    // The answer may bring a new refresh token. The store is written only when it differs from the
    // old one, so other refreshes cost no write.
    if (refreshToken && !refreshToken->isEmpty() && *refreshToken != user->m_record.refreshToken) {
        user->m_record.refreshToken = *refreshToken;
        co_await keep(user);
    }
}

QCoro::Task<Json> RestAccountService::withToken(std::shared_ptr<RestAccountUser> user, QString op, Json body)
{
    auto self = shared_from_this();
    // At most two rounds. The first may use the cached token; if the service calls it stale, the
    // second forces a refresh and repeats the call. A second stale answer is thrown to the caller
    // with the session left as it is.
    for (int attempt = 0;; ++attempt) {
        // Stands outside the try: when the refresh is refused, refresh() has already ended the
        // session, and its error goes straight to the caller.
        const QString token = co_await user->idToken(attempt > 0);
        // Built anew from body in each round, so that the repeated call carries the fresh token.
        Json call = body;
        call["idToken"] = token.toStdString();
        std::optional<AccountError> gone;
        try {
            co_return co_await accountCall(op, call);
        } catch (const AccountError& e) {
            const bool stale = e.code() == QLatin1String("invalid-id-token") || e.code() == QLatin1String("token-expired");
            if (stale && attempt == 0)
                continue;
            if (e.code() != QLatin1String("user-not-found") && e.code() != QLatin1String("user-disabled"))
                throw;
            gone = e;
        }
        // The account is gone or blocked: the sign-in ends as with a refused refresh.
        co_await endSession(user);
        throw *gone;
    }
}
