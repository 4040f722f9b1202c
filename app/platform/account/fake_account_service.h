#pragma once

#include "platform/account/account_listeners.h"
#include "platform/account/account_service.h"

#include <QHash>

#include <exception>
#include <map>
#include <memory>

class FakeAccountService;

// The user of FakeAccountService.
class FakeAccountUser final : public AccountUser, public std::enable_shared_from_this<FakeAccountUser>
{
public:
    FakeAccountUser(std::weak_ptr<FakeAccountService> service, QString uid) : m_service(std::move(service)), m_uid(std::move(uid)) {}

    QString uid() const override { return m_uid; }
    std::optional<QString> email() const override { return m_email; }
    std::optional<QString> displayName() const override { return m_displayName; }
    bool emailVerified() const override { return m_emailVerified; }
    QStringList providerIds() const override { return m_providerIds; }

    QCoro::Task<> reload() override;
    QCoro::Task<> sendEmailVerification() override;
    QCoro::Task<> deleteUser() override;
    QCoro::Task<QString> idToken(bool forceRefresh = false) override;

private:
    friend class FakeAccountService;
    std::weak_ptr<FakeAccountService> m_service;
    QString m_uid;
    std::optional<QString> m_email;
    std::optional<QString> m_displayName;
    bool m_emailVerified = false;
    QStringList m_providerIds;
};

// An account service in memory, for tests of what sits on top of it: accounts, mails and the
// calls made are visible; any operation can be made to fail once.
class FakeAccountService final : public AccountService, public std::enable_shared_from_this<FakeAccountService>
{
public:
    struct Account {
        QString uid;
        QString email;
        QString password;
        std::optional<QString> displayName;
        bool emailVerified = false;
        QStringList providerIds{QStringLiteral("password")};
    };

    std::shared_ptr<AccountUser> currentUser() const override { return m_user; }
    AccountSubscription subscribe(AccountStateListener listener) override;
    QCoro::Task<std::shared_ptr<AccountUser>> signInWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<std::shared_ptr<AccountUser>> createUserWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<> sendPasswordResetEmail(QString email) override;
    QCoro::Task<> signOut() override;

    // Test controls.
    void addAccount(Account account);
    // Signed in as that account already when the first listener subscribes.
    void startSignedIn(const QString& email);
    Account* account(const QString& email);
    // The next call of operation fails with error ("signIn", "createUser", "sendPasswordReset",
    // "signOut", "reload", "sendEmailVerification", "delete", "idToken").
    void failNext(const QString& operation, std::exception_ptr error);
    int calls(const QString& operation) const { return m_calls.value(operation); }
    int totalCalls() const;
    // "VERIFY_EMAIL a@b.c", "PASSWORD_RESET a@b.c"
    QStringList mails() const { return m_mails; }
    int subscriptions() const { return m_listeners.size(); }

private:
    friend class FakeAccountUser;
    void enter(const QString& operation);
    void setUser(std::shared_ptr<FakeAccountUser> user);
    std::shared_ptr<FakeAccountUser> userFor(const Account& account);

    std::map<QString, Account> m_accounts; // by lower-case e-mail
    std::shared_ptr<FakeAccountUser> m_user;
    AccountListeners m_listeners;
    QHash<QString, int> m_calls;
    std::map<QString, std::exception_ptr> m_failures;
    QStringList m_mails;
    int m_nextUid = 1;
};
