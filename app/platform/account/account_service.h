#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

// An error of the account component. code is the component's code text ("wrong-password",
// "network-request-failed", "quota-exceeded", …); the message never holds a token, a password
// or an address.
class AccountError : public std::runtime_error
{
public:
    explicit AccountError(const QString& code, const QString& message = {});
    const QString& code() const { return m_code; }

private:
    QString m_code;
};

// The signed-in account as the component keeps it. The object stays the same while the user
// stays signed in; reload refreshes its fields in place.
class AccountUser
{
public:
    virtual ~AccountUser() = default;

    virtual QString uid() const = 0;
    virtual std::optional<QString> email() const = 0;
    virtual std::optional<QString> displayName() const = 0;
    virtual bool emailVerified() const = 0;
    // "password" for e-mail/password sign-in.
    virtual QStringList providerIds() const = 0;

    // Reads the account from the service again.
    virtual QCoro::Task<> reload() = 0;
    virtual QCoro::Task<> sendEmailVerification() = 0;
    // Deletes the account; the component then reports a state without user.
    virtual QCoro::Task<> deleteUser() = 0;
    // A bearer token for the document database: the cached one while more than 5 minutes of its
    // life are left by the Clock, otherwise (or when forced) a fresh one.
    virtual QCoro::Task<QString> idToken(bool forceRefresh = false) = 0;
};

using AccountStateListener = std::function<void(std::shared_ptr<AccountUser>)>;

// Keeps a state listener registered; cancel() or destruction ends it.
class AccountSubscription
{
public:
    AccountSubscription() = default;
    explicit AccountSubscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    AccountSubscription(AccountSubscription&& other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    AccountSubscription& operator=(AccountSubscription&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    AccountSubscription(const AccountSubscription&) = delete;
    AccountSubscription& operator=(const AccountSubscription&) = delete;
    ~AccountSubscription() { cancel(); }

    void cancel()
    {
        if (auto fn = std::exchange(m_cancel, {}))
            fn();
    }
    bool active() const { return bool(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// The hosted e-mail/password account ("cloud authentication"). Everything runs on the UI thread.
class AccountService
{
public:
    virtual ~AccountService() = default;

    // The signed-in user, or nullptr (also before the stored sign-in has been read).
    virtual std::shared_ptr<AccountUser> currentUser() const = 0;
    // The current state once (on a later turn of the event loop, after the stored sign-in has
    // been read), then every change.
    virtual AccountSubscription subscribe(AccountStateListener listener) = 0;

    virtual QCoro::Task<std::shared_ptr<AccountUser>> signInWithEmailAndPassword(QString email, QString password) = 0;
    virtual QCoro::Task<std::shared_ptr<AccountUser>> createUserWithEmailAndPassword(
        QString email, QString password) = 0;
    virtual QCoro::Task<> sendPasswordResetEmail(QString email) = 0;
    virtual QCoro::Task<> signOut() = 0;
};
