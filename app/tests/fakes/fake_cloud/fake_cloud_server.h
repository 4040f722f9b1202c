/*
 * Declares an HTTP server that answers from its own memory. Only the two overrides of
 * QAbstractHttpServer and send take a socket; dispatch and the per-service handlers take the parts
 * of a request and return a Reply by value. What one request changes for the next is held in the
 * member maps and lists, so it lasts as long as the object and is gone with it.
 */
#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <vector>

class QTcpSocket;

// The account service, the token service and the document database, served from memory for
// tests, with control endpoints under /_control/. Single-threaded: everything runs on the
// event loop of the process.
class FakeCloudServer final : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    FakeCloudServer(QString apiKey, QString projectId, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json; charset=utf-8";
    };
    struct User {
        QString uid;
        QString email;
        QString password;
        QString displayName;
        bool emailVerified = false;
        bool disabled = false;
    };
    struct IdToken {
        QString uid;
        bool expired = false;
    };
    struct Forced {
        QString method; // "*" for any
        QString pattern;
        int status = 400;
        QString message;
        // An optional, so that an empty body that was given stays distinct from no body given.
        std::optional<QByteArray> body; // sent as it is when given
        int remaining = -1;             // -1: every time
    };
    struct PathRule {
        QString pattern;
        int ms = 0;
    };

    Reply dispatch(const QString& method, const QString& path, const QUrlQuery& query, const QByteArray& body,
        const QByteArray& authorization);
    Reply control(const QString& method, const QString& what, const QUrlQuery& query, const QByteArray& body);
    Reply account(const QString& op, const QUrlQuery& query, const QByteArray& body);
    Reply token(const QUrlQuery& query, const QByteArray& body);
    // The uid and the flag are separate so that a request without a bearer token can be told from
    // one whose token leads to no user: both have an empty bearerUid, but bearerGiven differs.
    Reply database(const QString& method, const QString& docPath, const QUrlQuery& query, const QByteArray& body,
        const std::optional<QString>& bearerUid, bool bearerGiven);

    static Reply json(int status, const Json& body);
    static Reply error(int status, const QString& message, const QString& statusName = {});
    static void send(QTcpSocket* socket, const Reply& reply);

    std::optional<QString> uidOfBearer(const QByteArray& authorization, bool* given) const;
    User* userByEmail(const QString& email);
    User* userByIdToken(const QString& token, Reply* failure);
    Json signedInAnswer(const User& user, bool signIn);
    QString newToken(const char* prefix);
    QString documentName(const QString& docPath) const;
    QString now() const;

    QString m_apiKey;
    QString m_projectId;
    quint64 m_counter = 0;
    // A std::map leaves its elements where they are when others are added, so a User pointer into
    // it holds until that user is erased.
    std::map<QString, User> m_users; // by uid
    std::map<QString, IdToken> m_idTokens;
    std::map<QString, QString> m_refreshTokens; // token → uid
    // Json is ordered_json, which keeps the keys of a document in the order they were inserted
    // instead of sorting them.
    std::map<QString, Json> m_documents;        // path under documents/ → document
    std::vector<Json> m_mails;
    std::vector<Json> m_requests;
    // A vector keeps the rules in the order they were added.
    std::vector<Forced> m_forced;
    std::vector<PathRule> m_delays;
    std::vector<QString> m_drops;
    int m_feedbackStatus = 200;
};
