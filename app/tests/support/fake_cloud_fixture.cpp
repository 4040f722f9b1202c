/*
 * Runs the fake_cloud program as a child process, learns its port from the first line it prints,
 * and steers it over HTTP. Most methods wrap their arguments in a small JSON body and go through
 * control(), which turns any status but 200 into an exception; getDocument() sends its own request
 * because a 404 is an ordinary answer there. Requests are awaited on a nested event loop, so other
 * events of the calling thread can run during a call.
 */
#include "support/fake_cloud_fixture.h"

#include "core/backend_options.h"
#include "core/net/http_client.h"
#include "core/preferences.h"
#include "support/await.h"

#include "build_tree.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <stdexcept>

FakeCloud::FakeCloud(const QString& apiKey) : m_apiKey(apiKey)
{
    // The child's error output goes straight to the test's own, while its standard output stays
    // readable here for the port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(test_build_tree::qtPath(MELVARRA_FAKE_CLOUD_PATH), {QStringLiteral("--api-key"), apiKey});
    // A throw in this constructor skips ~FakeCloud, so ending a started child is then left to the
    // destructor of QProcess, which kills it.
    if (!m_process.waitForStarted(30000))
        throw std::runtime_error("fake_cloud did not start: " + m_process.errorString().toStdString());
    // Blocks on the child's first line, not on a timer.
    const QByteArray prefix = "fake_cloud listening on ";
    QByteArray line;
    // The line may arrive in pieces: readLine() also answers a part without its newline, so parts
    // are joined until the newline comes. The 30 s limit holds for each wait, not for the whole
    // line.
    while (!line.endsWith('\n')) {
        if (!m_process.waitForReadyRead(30000))
            throw std::runtime_error("fake_cloud printed no port");
        line += m_process.readLine();
    }
    if (!line.startsWith(prefix))
        throw std::runtime_error("fake_cloud printed: " + line.toStdString());
    // "fake_cloud listening on 40123" and its newline give 40123: the prefix is cut off and the
    // newline trimmed.
    m_port = quint16(line.mid(prefix.size()).trimmed().toUInt());
}

FakeCloud::~FakeCloud() { stop(); }

void FakeCloud::stop()
{
    // After an explicit stop() the destructor calls this again and ends here.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel(); // the fake ends when its input closes
    // The child gets 10 s to end by itself; after a kill the second wait lets it be gone before
    // this returns.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

QString FakeCloud::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

void FakeCloud::pointAt(Preferences& preferences) const
{
    // The same key was handed to the child on its command line, so both sides agree on it. Each
    // setting is awaited before the next, so all are made on return.
    await(preferences.setString(DefaultFirebaseOptions::kApiKey, m_apiKey));
    await(preferences.setString(DefaultFirebaseOptions::kProjectId, QStringLiteral("melvarra")));
    await(preferences.setString(DefaultFirebaseOptions::kAccountUrl, baseUrl()));
    await(preferences.setString(DefaultFirebaseOptions::kTokenUrl, baseUrl()));
    await(preferences.setString(DefaultFirebaseOptions::kDatabaseUrl, baseUrl()));
}

Json FakeCloud::control(const QByteArray& method, const QString& what, const Json& body) const
{
    QUrl url(baseUrl() + QStringLiteral("/_control/") + what);
    // For "list?prefix=a" the path becomes /_control/list and "prefix=a" is set as the query.
    const qsizetype q = what.indexOf(QLatin1Char('?'));
    if (q >= 0) {
        url = QUrl(baseUrl() + QStringLiteral("/_control/") + what.left(q));
        url.setQuery(QUrlQuery(what.mid(q + 1)));
    }
    // A GET is sent without a payload, whatever body was passed.
    const QByteArray payload = method == "GET" ? QByteArray() : QByteArray::fromStdString(body.dump());
    const HttpResponse r = await(HttpClient::request(
        method, url, {{"Content-Type", "application/json"}}, payload, 30000));
    // Parsing without exceptions lets an error answer that is not JSON reach the status check,
    // which reports its raw text.
    Json j = Json::parse(r.body.constData(), r.body.constData() + r.body.size(), nullptr, false);
    if (r.status != 200)
        throw std::runtime_error("fake_cloud control " + what.toStdString() + " answered " +
                                 std::to_string(r.status) + ": " + r.body.toStdString());
    return j;
}

void FakeCloud::reset() const { control("POST", QStringLiteral("reset")); }
void FakeCloud::verifyEmail(const QString& email) const
{
    control("POST", QStringLiteral("verify"), Json{{"email", email.toStdString()}});
}
void FakeCloud::disableUser(const QString& email) const
{
    control("POST", QStringLiteral("disable"), Json{{"email", email.toStdString()}});
}

void FakeCloud::force(const QString& method, const QString& pattern, int status, const QString& message, int times,
    std::optional<QByteArray> rawBody) const
{
    Json b{{"method", method.toStdString()}, {"path", pattern.toStdString()}, {"status", status},
        {"message", message.toStdString()}, {"times", times}};
    // The key is added only when a body was given, so an empty byte array still counts as one,
    // unlike nullopt.
    if (rawBody)
        b["body"] = rawBody->toStdString();
    control("POST", QStringLiteral("force"), b);
}

void FakeCloud::delay(const QString& pattern, int ms) const
{
    control("POST", QStringLiteral("delay"), Json{{"path", pattern.toStdString()}, {"ms", ms}});
}
void FakeCloud::drop(const QString& pattern) const
{
    control("POST", QStringLiteral("drop"), Json{{"path", pattern.toStdString()}});
}
void FakeCloud::omitField(const QString& docPath, const QString& field) const
{
    control("POST", QStringLiteral("omit"), Json{{"path", docPath.toStdString()}, {"field", field.toStdString()}});
}
Json FakeCloud::putDocument(const QString& docPath, const Json& fields) const
{
    return control("POST", QStringLiteral("put"), Json{{"path", docPath.toStdString()}, {"fields", fields}});
}

// Answers nullopt for a document the fake does not have, where control() would throw on the 404.
std::optional<Json> FakeCloud::getDocument(const QString& docPath) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("path"), docPath);
    QUrl url(baseUrl() + QStringLiteral("/_control/get"));
    url.setQuery(query);
    const HttpResponse r = await(HttpClient::request("GET", url, {}, {}, 30000));
    if (r.status == 404)
        return std::nullopt;
    return Json::parse(r.body.constData(), r.body.constData() + r.body.size());
}

Json FakeCloud::listDocuments(const QString& prefix) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("prefix"), prefix);
    // The query is encoded because control() takes it as text and parses it again after the first
    // question mark.
    return control("GET", QStringLiteral("list?") + query.toString(QUrl::FullyEncoded))["documents"];
}

void FakeCloud::expireIdTokens() const { control("POST", QStringLiteral("expire-tokens")); }
// The list is taken out of the object that wraps it and returned by value, so it is a snapshot
// that later traffic does not change.
Json FakeCloud::requests() const { return control("GET", QStringLiteral("requests"))["requests"]; }
void FakeCloud::clearRequests() const { control("POST", QStringLiteral("clear-requests")); }
Json FakeCloud::mails() const { return control("GET", QStringLiteral("mails"))["mails"]; }
void FakeCloud::setFeedbackStatus(int status) const
{
    control("POST", QStringLiteral("feedback-status"), Json{{"status", status}});
}
Json FakeCloud::users() const { return control("GET", QStringLiteral("users"))["users"]; }
