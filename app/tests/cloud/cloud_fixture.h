#pragma once

#include "core/json_read.h"
#include "core/preferences.h"
#include "platform/account/account_service.h"
#include "services/cloud_backup/cloud_backup_service.h"
#include "support/fake_cloud_fixture.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// An account of the fake, signed up over its REST interface: a fixed uid and ID token.
class TestUser final : public AccountUser
{
public:
    TestUser(QString uid, QString email, QString token) : m_uid(uid), m_email(email), m_token(token) {}

    QString uid() const override { return m_uid; }
    std::optional<QString> email() const override { return m_email; }
    std::optional<QString> displayName() const override { return std::nullopt; }
    bool emailVerified() const override { return false; }
    QStringList providerIds() const override { return {QStringLiteral("password")}; }
    QCoro::Task<> reload() override { co_return; }
    QCoro::Task<> sendEmailVerification() override { co_return; }
    QCoro::Task<> deleteUser() override { co_return; }
    QCoro::Task<QString> idToken(bool) override { co_return QString(m_token); }

    int tokenRequests = 0;

private:
    QString m_uid, m_email, m_token;
};

// The account component as far as feedback reads it: the current user or none.
class TestAccounts final : public AccountService
{
public:
    std::shared_ptr<AccountUser> user;

    std::shared_ptr<AccountUser> currentUser() const override { return user; }
    AccountSubscription subscribe(AccountStateListener) override { return {}; }
    QCoro::Task<std::shared_ptr<AccountUser>> signInWithEmailAndPassword(QString, QString) override
    {
        co_return std::shared_ptr<AccountUser>();
    }
    QCoro::Task<std::shared_ptr<AccountUser>> createUserWithEmailAndPassword(QString, QString) override
    {
        co_return std::shared_ptr<AccountUser>();
    }
    QCoro::Task<> sendPasswordResetEmail(QString) override { co_return; }
    QCoro::Task<> signOut() override { co_return; }
};

// One fake of the account and database services for the whole suite (reset before each test), a
// temporary home, preferences pointed at the fake, the diagnostics log in the data folder and a
// cloud backup service over them.
class CloudTest : public ::testing::Test
{
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    CloudTest();
    ~CloudTest() override;

    static FakeCloud& fake();
    // Signs an account up at the fake.
    std::shared_ptr<TestUser> signUp(const QString& email);
    CloudBackupService::Settings settings(NetworkTimeouts timeouts = {}) const;

    QString dataDir() const { return home.dataDir(); }
    QString storePath(const QString& store) const { return dataDir() + QLatin1Char('/') + store + QStringLiteral(".json"); }
    void writeStore(const QString& store, const QByteArray& bytes) const;
    QByteArray readFile(const QString& path) const;
    // The lines of the diagnostics log written so far, each without its time.
    QStringList logLines() const;
    // The requests the fake recorded for paths holding part (every request for an empty part).
    Json requestsTo(const QString& part = {}) const;
    static QString docRoot() { return QStringLiteral("/v1/projects/melvarra/databases/(default)/documents/"); }

    TempHome home;
    InMemoryPreferences preferences;
    std::unique_ptr<CloudBackupService> service;
};
