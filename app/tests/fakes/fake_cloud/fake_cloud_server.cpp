/*
 * Answers HTTP requests like a cloud service with accounts, token refresh and a document database,
 * keeping all of its data in memory. handleRequest() receives each request, records it, applies
 * the rules for dropped, forced and delayed answers, and otherwise passes it to dispatch(), which
 * picks account(), token() or database(). Tests steer the server through paths under /_control/,
 * which set those rules, plant or read documents and show the recorded requests. Sign-in fills the
 * token tables that database access and account calls check later, so a client has to sign up or
 * sign in first.
 */
#include "fake_cloud_server.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

using Json = FakeCloudServer::Json;

// The names are compared with the routes and with the method of a forced rule, and they appear in
// the request record. A method not listed becomes OTHER, which no route accepts.
QString methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    default: return QStringLiteral("OTHER");
    }
}

// Text for the HTTP status line. A code not listed, such as 429 from a forced rule, is sent with
// the word Status; the number is what counts for clients.
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// The status name that error() puts into the body when its caller gives none, so 404 becomes
// NOT_FOUND and 500 falls through to INTERNAL.
QString statusName(int status)
{
    switch (status) {
    case 400: return QStringLiteral("INVALID_ARGUMENT");
    case 401: return QStringLiteral("UNAUTHENTICATED");
    case 403: return QStringLiteral("PERMISSION_DENIED");
    case 404: return QStringLiteral("NOT_FOUND");
    case 429: return QStringLiteral("RESOURCE_EXHAUSTED");
    case 503: return QStringLiteral("UNAVAILABLE");
    default: return QStringLiteral("INTERNAL");
    }
}

std::string s(const QString& text) { return text.toStdString(); }
// Anything but a string gives an empty text instead of an exception, so a value of the wrong type
// is treated like a missing one.
QString q(const Json& j) { return j.is_string() ? QString::fromStdString(j.get<std::string>()) : QString(); }

// Parses with exceptions turned off. Broken JSON, an empty body, and valid JSON that is not an
// object all give nullopt, which callers turn into a 400 or into an empty object.
std::optional<Json> parseObject(const QByteArray& body)
{
    Json j = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    return j;
}

// A missing key, a value that is not a string and an empty string look the same to the caller.
QString field(const Json& obj, const char* key)
{
    auto it = obj.find(key);
    return it == obj.end() ? QString() : q(*it);
}

bool plausibleEmail(const QString& email)
{
    const auto at = email.indexOf(QLatin1Char('@'));
    // Needs at least one character on both sides of the first @ and no space: a@b passes with
    // index 1 of size 3, while @b and a@ fail.
    return at > 0 && at < email.size() - 1 && !email.contains(QLatin1Char(' '));
}

} // namespace

FakeCloudServer::FakeCloudServer(QString apiKey, QString projectId, QObject* parent)
    : QAbstractHttpServer(parent), m_apiKey(std::move(apiKey)), m_projectId(std::move(projectId))
{
}

FakeCloudServer::Reply FakeCloudServer::json(int status, const Json& body)
{
    Reply r;
    r.status = status;
    r.body = QByteArray::fromStdString(body.dump());
    return r;
}

// The code goes both into the HTTP status and into the body. The name falls back to the usual one
// for the status, while forced answers pass their message as the name as well.
FakeCloudServer::Reply FakeCloudServer::error(int status, const QString& message, const QString& name)
{
    Json e = Json::object();
    e["code"] = status;
    e["message"] = s(message);
    e["status"] = s(name.isEmpty() ? statusName(status) : name);
    return json(status, Json{{"error", e}});
}

// Writes the whole answer by hand onto the socket. The connection is not closed afterwards, so
// Content-Length, counted in bytes, is how the client knows where the body ends.
void FakeCloudServer::send(QTcpSocket* socket, const Reply& reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    out += reply.body;
    socket->write(out);
}

QString FakeCloudServer::now() const
{
    // Qt gives milliseconds, and the literal 000 after them pads the fraction to six digits, as in
    // 2026-03-01T10:00:00.123000Z.
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000")) + QLatin1Char('Z');
}

// The counter makes a token unique within this server, and the time, written in base 36, makes it
// differ between runs. The same counter numbers users and feedback documents, so those numbers can
// have gaps.
QString FakeCloudServer::newToken(const char* prefix)
{
    ++m_counter;
    return QString::fromLatin1(prefix) + QString::number(m_counter) + QLatin1Char('-') +
           QString::number(QDateTime::currentMSecsSinceEpoch() % 1000000007LL, 36);
}

// The full resource name that clients see. The keys of m_documents are the short paths, without
// this prefix.
QString FakeCloudServer::documentName(const QString& docPath) const
{
    return QStringLiteral("projects/%1/databases/(default)/documents/%2").arg(m_projectId, docPath);
}

// Qt calls this when handleRequest() returns false.
void FakeCloudServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    send(socket, error(404, QStringLiteral("not found")));
}

// Finds the user id behind an Authorization header. A missing header and a bad token both give
// nullopt; the given flag tells them apart, because database() refuses a bad token even where none
// is needed.
std::optional<QString> FakeCloudServer::uidOfBearer(const QByteArray& authorization, bool* given) const
{
    *given = !authorization.isEmpty();
    if (!authorization.startsWith("Bearer "))
        return std::nullopt;
    // Skips the 7 characters of "Bearer ". The user table is not consulted, so the token of a
    // deleted or disabled account still gives its id until the token is marked expired.
    auto it = m_idTokens.find(QString::fromUtf8(authorization.mid(7)));
    if (it == m_idTokens.end() || it->second.expired)
        return std::nullopt;
    return it->second.uid;
}

// Returns true on every path, which tells Qt that the socket has been dealt with, even when the
// connection was cut or the answer is still to come.
bool FakeCloudServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const QString method = methodName(request.method());
    const QString path = request.url().path(QUrl::FullyDecoded);
    const QUrlQuery query = request.query();
    const QByteArray body = request.body();
    QByteArray authorization;
    for (const auto& [name, value] : request.headers())
        if (name.compare("authorization", Qt::CaseInsensitive) == 0)
            authorization = value;

    // Handled before everything else, so control requests are not recorded and cannot be dropped,
    // forced or delayed by the rules they set. The prefix is 10 characters long.
    if (path.startsWith(QStringLiteral("/_control/"))) {
        send(socket, control(method, path.mid(10), query, body));
        return true;
    }

    bool given = false;
    const std::optional<QString> uid = uidOfBearer(authorization, &given);
    // Recorded before the rules are applied, so a test also sees requests that were cut off or
    // given a forced answer. The uid is null when there was no valid token.
    Json entry = Json::object();
    entry["method"] = s(method);
    entry["path"] = s(path);
    entry["query"] = s(query.toString(QUrl::FullyDecoded));
    entry["uid"] = uid ? Json(s(*uid)) : Json(nullptr);
    entry["body"] = body.toStdString();
    m_requests.push_back(std::move(entry));

    for (const QString& pattern : m_drops) {
        if (path.contains(pattern)) {
            // Cuts the connection without sending a byte, so the client sees a network failure and
            // not an HTTP error.
            socket->abort();
            return true;
        }
    }

    std::optional<Reply> reply;
    // The first matching rule in the order they were added wins. A forced answer takes the place
    // of dispatch(), so a forced PATCH, for example, stores nothing.
    for (auto it = m_forced.begin(); it != m_forced.end(); ++it) {
        if ((it->method == QLatin1String("*") || it->method == method) && path.contains(it->pattern)) {
            // A given body is sent exactly as it is, which allows answers that are not JSON;
            // otherwise the message is wrapped in the usual error form.
            if (it->body) {
                Reply r;
                r.status = it->status;
                r.body = *it->body;
                reply = r;
            } else {
                reply = error(it->status, it->message, it->message);
            }
            // Counts down limited rules: with 2 left, the second match brings the count to 0 and
            // removes the rule. A count of zero or less does not run out. The loop must end here,
            // since the erased iterator cannot be advanced.
            if (it->remaining > 0 && --it->remaining == 0)
                m_forced.erase(it);
            break;
        }
    }
    // Runs before any delay, so a write has already taken effect while the client is still waiting
    // for its answer.
    if (!reply)
        reply = dispatch(method, path, query, body, authorization);

    // When several delay rules match, the longest one counts; they are not added up.
    int delay = 0;
    for (const PathRule& rule : m_delays)
        if (path.contains(rule.pattern))
            delay = std::max(delay, rule.ms);
    if (delay <= 0) {
        send(socket, *reply);
        return true;
    }
    // The client may hang up during the delay and the socket may then be deleted. The guarded
    // pointer becomes null in that case, and the answer is dropped instead of written to a dead
    // object.
    QPointer<QTcpSocket> guarded(socket);
    QTimer::singleShot(delay, this, [guarded, answer = *reply]() {
        if (guarded && guarded->state() == QAbstractSocket::ConnectedState)
            send(guarded, answer);
    });
    return true;
}

// Chooses the service by path. Accounts and tokens accept POST alone, and another method gets the
// same 404 as an unknown path.
FakeCloudServer::Reply FakeCloudServer::dispatch(const QString& method, const QString& path, const QUrlQuery& query,
    const QByteArray& body, const QByteArray& authorization)
{
    if (path.startsWith(QStringLiteral("/v1/accounts:"))) {
        if (method != QLatin1String("POST"))
            return error(404, QStringLiteral("not found"));
        // The 13 characters of /v1/accounts: are cut off, leaving the operation, such as signUp.
        return account(path.mid(13), query, body);
    }
    if (path == QLatin1String("/v1/token")) {
        if (method != QLatin1String("POST"))
            return error(404, QStringLiteral("not found"));
        return token(query, body);
    }
    const QString root = QStringLiteral("/v1/projects/%1/databases/(default)/documents").arg(m_projectId);
    // The slash is part of the test so that a longer name that merely begins like the root does
    // not match. A request for the root itself gives an empty document path, which database()
    // refuses with 400.
    if (path == root || path.startsWith(root + QLatin1Char('/'))) {
        bool given = false;
        const auto uid = uidOfBearer(authorization, &given);
        return database(method, path.mid(root.size() + 1), query, body, uid, given);
    }
    return error(404, QStringLiteral("not found"));
}

// Compares without regard to case. The result points into m_users, so it must not be used once
// that user has been erased.
FakeCloudServer::User* FakeCloudServer::userByEmail(const QString& email)
{
    for (auto& [uid, user] : m_users)
        if (user.email.compare(email, Qt::CaseInsensitive) == 0)
            return &user;
    return nullptr;
}

// Returns the user, or null with the reason in failure; failure is left untouched on success. The
// checks run from unknown token to expired token, deleted user and disabled user, and the first
// that applies is reported.
FakeCloudServer::User* FakeCloudServer::userByIdToken(const QString& token, Reply* failure)
{
    auto it = m_idTokens.find(token);
    if (it == m_idTokens.end()) {
        *failure = error(400, QStringLiteral("INVALID_ID_TOKEN"));
        return nullptr;
    }
    if (it->second.expired) {
        *failure = error(400, QStringLiteral("TOKEN_EXPIRED"));
        return nullptr;
    }
    auto user = m_users.find(it->second.uid);
    if (user == m_users.end()) {
        *failure = error(400, QStringLiteral("USER_NOT_FOUND"));
        return nullptr;
    }
    if (user->second.disabled) {
        *failure = error(400, QStringLiteral("USER_DISABLED"));
        return nullptr;
    }
    return &user->second;
}

// Creates a new ID token and a new refresh token and registers both before answering. Tokens from
// earlier sign-ins stay valid, so one user can be signed in several times over.
FakeCloudServer::Json FakeCloudServer::signedInAnswer(const User& user, bool signIn)
{
    const QString id = newToken("fake-id-");
    const QString refresh = newToken("fake-refresh-");
    m_idTokens[id] = IdToken{user.uid, false};
    m_refreshTokens[refresh] = user.uid;
    Json a = Json::object();
    a["kind"] = signIn ? "identitytoolkit#VerifyPasswordResponse" : "identitytoolkit#SignupNewUserResponse";
    a["localId"] = s(user.uid);
    a["email"] = s(user.email);
    if (signIn)
        a["displayName"] = s(user.displayName);
    a["idToken"] = s(id);
    if (signIn)
        a["registered"] = true;
    a["refreshToken"] = s(refresh);
    // A fixed text. No clock here ends a token; the expire-tokens control does that.
    a["expiresIn"] = "3600";
    return a;
}

// Checks the key first, then the body, then the operation. Email and password are read up front
// and are empty where an operation does not use them.
FakeCloudServer::Reply FakeCloudServer::account(const QString& op, const QUrlQuery& query, const QByteArray& body)
{
    if (query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded) != m_apiKey)
        return error(400, QStringLiteral("API_KEY_INVALID"));
    const auto in = parseObject(body);
    if (!in)
        return error(400, QStringLiteral("INVALID_JSON"));
    const QString email = field(*in, "email");
    const QString password = field(*in, "password");

    // The order of the checks decides which error a client sees when several apply: email form,
    // missing password, short password, and last an address already taken.
    if (op == QLatin1String("signUp")) {
        if (!plausibleEmail(email))
            return error(400, QStringLiteral("INVALID_EMAIL"));
        if (password.isEmpty())
            return error(400, QStringLiteral("MISSING_PASSWORD"));
        if (password.size() < 6)
            return error(400, QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters"));
        if (userByEmail(email))
            return error(400, QStringLiteral("EMAIL_EXISTS"));
        User user;
        // Pads the counter to six digits with zeros, so 1 becomes fakeuid000001.
        user.uid = QStringLiteral("fakeuid%1").arg(++m_counter, 6, 10, QLatin1Char('0'));
        user.email = email.toLower();
        user.password = password;
        m_users[user.uid] = user;
        return json(200, signedInAnswer(user, false));
    }
    // The disabled flag is checked last, so a disabled account with a wrong password gets
    // INVALID_PASSWORD.
    if (op == QLatin1String("signInWithPassword")) {
        if (!plausibleEmail(email))
            return error(400, QStringLiteral("INVALID_EMAIL"));
        User* user = userByEmail(email);
        if (!user)
            return error(400, QStringLiteral("EMAIL_NOT_FOUND"));
        if (user->password != password)
            return error(400, QStringLiteral("INVALID_PASSWORD"));
        if (user->disabled)
            return error(400, QStringLiteral("USER_DISABLED"));
        return json(200, signedInAnswer(*user, true));
    }
    // A password reset names the account by email, since the user is not signed in, while a
    // verification mail needs a valid ID token.
    if (op == QLatin1String("sendOobCode")) {
        const QString type = field(*in, "requestType");
        User* user = nullptr;
        if (type == QLatin1String("PASSWORD_RESET")) {
            if (!plausibleEmail(email))
                return error(400, QStringLiteral("INVALID_EMAIL"));
            user = userByEmail(email);
            if (!user)
                return error(400, QStringLiteral("EMAIL_NOT_FOUND"));
        } else if (type == QLatin1String("VERIFY_EMAIL")) {
            Reply failure;
            user = userByIdToken(field(*in, "idToken"), &failure);
            if (!user)
                return failure;
        } else {
            return error(400, QStringLiteral("INVALID_REQ_TYPE"));
        }
        // No mail is sent. The entry is kept for the mails control, where a test can check that it
        // was requested.
        m_mails.push_back(Json{{"type", s(type)}, {"email", s(user->email)}});
        return json(200, Json{{"kind", "identitytoolkit#GetOobConfirmationCodeResponse"}, {"email", s(user->email)}});
    }
    if (op == QLatin1String("lookup") || op == QLatin1String("delete")) {
        Reply failure;
        User* user = userByIdToken(field(*in, "idToken"), &failure);
        if (!user)
            return failure;
        // Removes the user but neither the documents nor the tokens. A later refresh then fails
        // with USER_NOT_FOUND.
        if (op == QLatin1String("delete")) {
            // Issued ID tokens stay valid until they expire, as with the real service.
            m_users.erase(user->uid);
            return json(200, Json::object());
        }
        Json u = Json::object();
        u["localId"] = s(user->uid);
        u["email"] = s(user->email);
        u["emailVerified"] = user->emailVerified;
        if (!user->displayName.isEmpty())
            u["displayName"] = s(user->displayName);
        u["providerUserInfo"] = Json::array(
            {Json{{"providerId", "password"}, {"email", s(user->email)}, {"federatedId", s(user->email)}}});
        if (user->disabled)
            u["disabled"] = true;
        return json(200, Json{{"kind", "identitytoolkit#GetAccountInfoResponse"}, {"users", Json::array({u})}});
    }
    return error(404, QStringLiteral("not found"));
}

// Exchanges a refresh token for a new ID token. Unlike the account calls, the body is form-encoded
// and not JSON.
FakeCloudServer::Reply FakeCloudServer::token(const QUrlQuery& query, const QByteArray& body)
{
    if (query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded) != m_apiKey)
        return error(400, QStringLiteral("API_KEY_INVALID"));
    const QUrlQuery form(QString::fromUtf8(body));
    if (form.queryItemValue(QStringLiteral("grant_type"), QUrl::FullyDecoded) != QLatin1String("refresh_token"))
        return error(400, QStringLiteral("INVALID_GRANT_TYPE"));
    const QString refresh = form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded);
    auto it = m_refreshTokens.find(refresh);
    if (it == m_refreshTokens.end())
        return error(400, QStringLiteral("INVALID_REFRESH_TOKEN"));
    auto user = m_users.find(it->second);
    if (user == m_users.end())
        return error(400, QStringLiteral("USER_NOT_FOUND"));
    if (user->second.disabled)
        return error(400, QStringLiteral("USER_DISABLED"));
    const QString id = newToken("fake-id-");
    m_idTokens[id] = IdToken{user->second.uid, false};
    Json a = Json::object();
    a["access_token"] = s(id);
    a["expires_in"] = "3600";
    a["token_type"] = "Bearer";
    // The same refresh token is handed back and stays usable, so a client can refresh with it any
    // number of times while the account exists and is enabled.
    a["refresh_token"] = s(refresh);
    a["id_token"] = s(id);
    a["user_id"] = s(user->second.uid);
    a["project_id"] = s(m_projectId);
    return json(200, a);
}

// Applies the access rules and then reads or changes m_documents. The path is relative to the
// documents root, such as users/u1/notes/n1; its first part selects the rules and the number of
// parts tells a document from a collection.
FakeCloudServer::Reply FakeCloudServer::database(const QString& method, const QString& docPath,
    const QUrlQuery& query, const QByteArray& body, const std::optional<QString>& bearerUid, bool bearerGiven)
{
    // The split keeps empty parts, so a doubled or trailing slash shows up as an empty segment and
    // is refused below.
    const QStringList segments = docPath.split(QLatin1Char('/'));
    for (const QString& seg : segments)
        if (seg.isEmpty() || seg == QLatin1String("..") || seg == QLatin1String("."))
            return error(400, QStringLiteral("invalid document path"));
    // Comes before the feedback branch: sending feedback needs no token, but a token that is sent
    // must be valid.
    if (bearerGiven && !bearerUid)
        return error(401, QStringLiteral("Request had invalid authentication credentials."));

    if (segments.first() == QLatin1String("feedback")) {
        // Create-only: anyone may add a document, nobody may read, change or delete one.
        if (segments.size() != 1 || method != QLatin1String("POST"))
            return error(403, QStringLiteral("Missing or insufficient permissions."));
        const auto in = parseObject(body);
        if (!in)
            return error(400, QStringLiteral("Invalid JSON payload received."));
        const QString path = QStringLiteral("feedback/fb%1").arg(++m_counter);
        const QString stamp = now();
        Json doc = Json::object();
        doc["name"] = s(documentName(path));
        doc["fields"] = in->value("fields", Json::object());
        doc["createTime"] = s(stamp);
        doc["updateTime"] = s(stamp);
        m_documents[path] = doc;
        // The document is stored before this answer, whatever status the feedback-status control
        // has set.
        return json(m_feedbackStatus, doc);
    }

    if (segments.first() != QLatin1String("users") || segments.size() < 2)
        return error(403, QStringLiteral("Missing or insufficient permissions."));
    // Without a token the answer is 401; with a valid token for another user it is 403. The second
    // path segment must be the caller's own id.
    if (!bearerUid)
        return error(401, QStringLiteral("Request is missing required authentication credential."));
    if (segments[1] != *bearerUid)
        return error(403, QStringLiteral("Missing or insufficient permissions."));

    // Names alternate between collection and document, so users/u1/notes with 3 parts is a
    // collection and users/u1/notes/n1 with 4 is a document.
    if (segments.size() % 2 == 1) { // a collection
        if (method != QLatin1String("GET"))
            return error(400, QStringLiteral("invalid method for a collection"));
        const QString prefix = docPath + QLatin1Char('/');
        // Holds pointers into m_documents, which is fine because nothing changes the map before
        // the answer has been built.
        std::vector<const Json*> listed;
        // Takes direct children only: for users/u1/notes it lists users/u1/notes/n1 but not
        // users/u1/notes/n1/parts/p1.
        for (const auto& [path, doc] : m_documents)
            if (path.startsWith(prefix) && !path.mid(prefix.size()).contains(QLatin1Char('/')))
                listed.push_back(&doc);
        bool ok = false;
        // The page token is simply the offset of the next document. One that is missing, malformed
        // or negative starts at the beginning.
        qsizetype offset = query.queryItemValue(QStringLiteral("pageToken")).toLongLong(&ok);
        if (!ok || offset < 0)
            offset = 0;
        qsizetype pageSize = query.queryItemValue(QStringLiteral("pageSize")).toLongLong(&ok);
        // A page holds at most ten documents, whatever the client asks for. With 25 documents the
        // pages start at 0, 10 and 20, the last one holds 5 and carries no nextPageToken, so
        // clients have to follow the tokens.
        if (!ok || pageSize <= 0 || pageSize > 10)
            pageSize = 10;
        Json out = Json::object();
        // An empty collection or an offset past the end gives an empty object without a documents
        // key, which clients must accept.
        if (offset < qsizetype(listed.size())) {
            Json docs = Json::array();
            for (qsizetype i = offset; i < qsizetype(listed.size()) && i < offset + pageSize; ++i)
                docs.push_back(*listed[size_t(i)]);
            out["documents"] = docs;
            if (offset + pageSize < qsizetype(listed.size()))
                out["nextPageToken"] = std::to_string(offset + pageSize);
        }
        return json(200, out);
    }

    if (method == QLatin1String("GET")) {
        auto it = m_documents.find(docPath);
        if (it == m_documents.end())
            return error(404, QStringLiteral("Document \"%1\" not found.").arg(documentName(docPath)));
        return json(200, it->second);
    }
    // Creates the document or replaces all of its fields; nothing is merged, so fields left out of
    // the body are gone afterwards.
    if (method == QLatin1String("PATCH")) {
        const auto in = parseObject(body);
        if (!in)
            return error(400, QStringLiteral("Invalid JSON payload received."));
        const QString stamp = now();
        Json doc = Json::object();
        doc["name"] = s(documentName(docPath));
        doc["fields"] = in->value("fields", Json::object());
        auto old = m_documents.find(docPath);
        // The creation time survives a rewrite, while the update time is set anew on each one.
        doc["createTime"] = old != m_documents.end() ? old->second.value("createTime", s(stamp)) : s(stamp);
        doc["updateTime"] = s(stamp);
        m_documents[docPath] = doc;
        return json(200, doc);
    }
    if (method == QLatin1String("DELETE")) {
        // Removes this one path, not the documents below it, and answers 200 even if there was
        // nothing to remove.
        m_documents.erase(docPath);
        return json(200, Json::object());
    }
    return error(400, QStringLiteral("invalid method for a document"));
}

// Carries out the test commands, named by the part of the path after /_control/. Commands that
// change something require POST; the reading ones accept any method. A known command with the
// wrong method ends in the same 404 as an unknown one.
FakeCloudServer::Reply FakeCloudServer::control(
    const QString& method, const QString& what, const QUrlQuery& query, const QByteArray& body)
{
    // A missing or broken body counts as an empty object, so commands without arguments need no
    // body and the others fall back to their defaults.
    const Json in = parseObject(body).value_or(Json::object());
    const bool post = method == QLatin1String("POST");
    const auto ok = [] { return json(200, Json{{"ok", true}}); };

    // Clears the data, the record and the rules, but not the counter, so ids handed out after a
    // reset differ from those before it.
    if (post && what == QLatin1String("reset")) {
        m_users.clear();
        m_idTokens.clear();
        m_refreshTokens.clear();
        m_documents.clear();
        m_mails.clear();
        m_requests.clear();
        m_forced.clear();
        m_delays.clear();
        m_drops.clear();
        m_feedbackStatus = 200;
        return ok();
    }
    // Sets the flag to true and has no way back except a reset. Disabling stops sign-in, refresh
    // and account calls, but an ID token already issued still opens the user's documents.
    if (post && (what == QLatin1String("verify") || what == QLatin1String("disable"))) {
        User* user = userByEmail(field(in, "email"));
        if (!user)
            return error(404, QStringLiteral("no such user"));
        (what == QLatin1String("verify") ? user->emailVerified : user->disabled) = true;
        return ok();
    }
    // Adds a rule for handleRequest(). With method PATCH, status 503 and times 2, the first two
    // matching requests get 503 and the third is handled normally. A missing path gives an empty
    // pattern, which matches any path.
    if (post && what == QLatin1String("force")) {
        Forced f;
        f.method = field(in, "method").isEmpty() ? QStringLiteral("*") : field(in, "method");
        f.pattern = field(in, "path");
        f.status = in.value("status", 400);
        f.message = field(in, "message");
        // The key is looked up before it is read, because reading a missing key from a const JSON
        // object is not allowed.
        if (in.contains("body") && in["body"].is_string())
            f.body = QByteArray::fromStdString(in["body"].get<std::string>());
        // Without a count, the rule stays in force until a reset.
        f.remaining = in.value("times", -1);
        m_forced.push_back(f);
        return ok();
    }
    if (post && what == QLatin1String("delay")) {
        m_delays.push_back(PathRule{field(in, "path"), in.value("ms", 0)});
        return ok();
    }
    // Has no count, so matching requests are cut off until a reset.
    if (post && what == QLatin1String("drop")) {
        m_drops.push_back(field(in, "path"));
        return ok();
    }
    // Takes one field out of a stored document and leaves its times alone, so a test can check how
    // a client reads an incomplete document.
    if (post && what == QLatin1String("omit")) {
        auto it = m_documents.find(field(in, "path"));
        if (it == m_documents.end())
            return error(404, QStringLiteral("no such document"));
        it->second["fields"].erase(field(in, "field").toStdString());
        return ok();
    }
    // Plants a document without a token and without the access rules. Both times are set to now,
    // even if the document existed before, unlike a PATCH.
    if (post && what == QLatin1String("put")) {
        const QString path = field(in, "path");
        const QString stamp = now();
        Json doc = Json::object();
        doc["name"] = s(documentName(path));
        doc["fields"] = in.value("fields", Json::object());
        doc["createTime"] = s(stamp);
        doc["updateTime"] = s(stamp);
        m_documents[path] = doc;
        return json(200, doc);
    }
    if (what == QLatin1String("get")) {
        auto it = m_documents.find(query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded));
        if (it == m_documents.end())
            return error(404, QStringLiteral("no such document"));
        return json(200, it->second);
    }
    // Compares the start of the whole path, so documents at any depth are listed. Each comes with
    // its short path, which can be used as the path for get, put and omit.
    if (what == QLatin1String("list")) {
        const QString prefix = query.queryItemValue(QStringLiteral("prefix"), QUrl::FullyDecoded);
        Json docs = Json::array();
        for (const auto& [path, doc] : m_documents)
            if (path.startsWith(prefix))
                docs.push_back(Json{{"path", s(path)}, {"document", doc}});
        return json(200, Json{{"documents", docs}});
    }
    // Affects the ID tokens that exist now. Refresh tokens keep working, so a client can recover
    // through token(), whose new ID token is valid.
    if (post && what == QLatin1String("expire-tokens")) {
        for (auto& [token, id] : m_idTokens)
            id.expired = true;
        return ok();
    }
    // Lists the requests in the order they arrived and leaves the record as it is; clear-requests
    // empties it between the steps of a test.
    if (what == QLatin1String("requests")) {
        Json list = Json::array();
        for (const Json& r : m_requests)
            list.push_back(r);
        return json(200, Json{{"requests", list}});
    }
    if (post && what == QLatin1String("clear-requests")) {
        m_requests.clear();
        return ok();
    }
    if (what == QLatin1String("mails")) {
        Json list = Json::array();
        for (const Json& m : m_mails)
            list.push_back(m);
        return json(200, Json{{"mails", list}});
    }
    if (post && what == QLatin1String("feedback-status")) {
        m_feedbackStatus = in.value("status", 200);
        return ok();
    }
    // Shows the accounts with their flags, so a test can check the result of a sign-up or a
    // deletion; passwords are left out.
    if (what == QLatin1String("users")) {
        Json list = Json::array();
        for (const auto& [uid, user] : m_users)
            list.push_back(Json{{"uid", s(uid)}, {"email", s(user.email)}, {"emailVerified", user.emailVerified},
                {"disabled", user.disabled}});
        return json(200, Json{{"users", list}});
    }
    return error(404, QStringLiteral("unknown control"));
}
