#pragma once

#include "core/backend_options.h"
#include "platform/account/account_service.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class CloudCore;

enum class AuthStatus { initializing, signedOut, signedIn, notConfigured };

// "AuthStatus.signedIn" and so on.
QString authStatusText(AuthStatus status);

// The account state of the app: status, the signed-in user of the account component, and the
// account operations, which answer none on success or the text to show. Made with the status
// initializing; its initialisation starts on the next turn of the event loop without anyone
// waiting for it. changed() is emitted after every change of the status or the user.
class AuthController : public QObject
{
    Q_OBJECT
public:
    struct Backend {
        std::shared_ptr<CloudCore> core;        // "cloud core"
        std::shared_ptr<AccountService> accounts; // "cloud authentication"
        DefaultFirebaseOptions options;
    };

    // Without an account component: the status becomes notConfigured.
    explicit AuthController(QObject* parent = nullptr);
    explicit AuthController(Backend backend, QObject* parent = nullptr);
    ~AuthController() override;

    AuthStatus status() const { return m_status; }
    const std::shared_ptr<AccountUser>& user() const { return m_user; }

    // The user's e-mail; empty when signed out or when it has none.
    QString email() const;
    // The display name trimmed when it is not blank, otherwise email().
    QString displayName() const;
    // Signed in, unverified, and signed in with a "password" provider.
    bool needsEmailVerification() const;

    QCoro::Task<std::optional<QString>> signInWithEmail(QString email, QString password);
    QCoro::Task<std::optional<QString>> createAccount(QString email, QString password);
    QCoro::Task<std::optional<QString>> sendPasswordReset(QString email);
    QCoro::Task<> signOut();
    QCoro::Task<> refreshUser();
    QCoro::Task<std::optional<QString>> resendVerification();
    QCoro::Task<std::optional<QString>> deleteAccount();
    // Ends the account-state subscription; later events change nothing.
    void dispose();

    // The user text of an account error code.
    static QString friendlyText(const QString& code);

signals:
    void changed();

protected:
    // Finds out the status; a failure counts as notConfigured. Runs once, from the event loop,
    // so that a subclass (a test) is complete when it runs.
    virtual QCoro::Task<> initialise();
    // Takes the status and user, notifying when either changed.
    void setState(AuthStatus status, std::shared_ptr<AccountUser> user);
    void setState(AuthStatus status, std::nullopt_t) { setState(status, std::shared_ptr<AccountUser>()); }

private:
    QCoro::Task<> start();
    void onAccountState(std::shared_ptr<AccountUser> user);

    Backend m_backend;
    AuthStatus m_status = AuthStatus::initializing;
    std::shared_ptr<AccountUser> m_user;
    AccountSubscription m_subscription;
    bool m_disposed = false;
};
