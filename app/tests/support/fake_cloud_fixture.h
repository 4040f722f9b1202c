#pragma once

#include "core/json_read.h"

#include <QProcess>
#include <QString>

#include <optional>

class Preferences;

// Runs the fake account and database services (the fake_cloud program) for the life of the
// object, on 127.0.0.1 and a free port. Control calls wait for their answer.
class FakeCloud
{
public:
    static constexpr const char* kApiKey = "fake-api-key";

    explicit FakeCloud(const QString& apiKey = QString::fromLatin1(kApiKey));
    ~FakeCloud();
    FakeCloud(const FakeCloud&) = delete;
    FakeCloud& operator=(const FakeCloud&) = delete;

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    QString apiKey() const { return m_apiKey; }

    // Sets backend.apiKey, backend.projectId "melvarra" and the three addresses to this fake.
    void pointAt(Preferences& preferences) const;
    // Ends the process: later requests find nothing listening.
    void stop();

    // Control endpoints (see fake_cloud_server.cpp): answers the parsed JSON body; fails the
    // test when the fake does not answer 200.
    Json control(const QByteArray& method, const QString& what, const Json& body = Json::object()) const;
    void reset() const;
    void verifyEmail(const QString& email) const;
    void disableUser(const QString& email) const;
    // Answers status and {"error":{"message":message}} for requests whose path holds pattern
    // (method "*" for any); times < 0: every time. A given rawBody is sent instead as it is.
    void force(const QString& method, const QString& pattern, int status, const QString& message, int times = -1,
        std::optional<QByteArray> rawBody = std::nullopt) const;
    void delay(const QString& pattern, int ms) const;
    void drop(const QString& pattern) const;
    void omitField(const QString& docPath, const QString& field) const;
    Json putDocument(const QString& docPath, const Json& fields) const;
    std::optional<Json> getDocument(const QString& docPath) const;
    // [{"path","document"}] of every document whose path starts with prefix.
    Json listDocuments(const QString& prefix = {}) const;
    void expireIdTokens() const;
    // [{"method","path","query","uid","body"}]
    Json requests() const;
    void clearRequests() const;
    // [{"type","email"}]
    Json mails() const;
    void setFeedbackStatus(int status) const;
    // [{"uid","email","emailVerified","disabled"}]
    Json users() const;

private:
    QProcess m_process;
    QString m_apiKey;
    quint16 m_port = 0;
};
