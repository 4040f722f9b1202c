#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

enum class AuthStatus { initializing, signedOut, signedIn, notConfigured };

// The signed-in account.
struct AuthUser
{
    QString uid{};
    QString email{};
    bool operator==(const AuthUser&) const = default;
};

// The account state of the app. Made with the status initializing; its initialisation starts on
// the next turn of the event loop without anyone waiting for it. No cloud backend is configured
// in this build, so the status then becomes notConfigured and no user is signed in. changed()
// is emitted on every change of the status or the user.
class AuthController : public QObject
{
    Q_OBJECT
public:
    explicit AuthController(QObject* parent = nullptr);
    ~AuthController() override;

    AuthStatus status() const { return m_status; }
    const std::optional<AuthUser>& user() const { return m_user; }

signals:
    void changed();

protected:
    // Finds out the status; a failure counts as notConfigured. Runs once, from the event loop,
    // so that a subclass (a configured backend, a test) is complete when it runs.
    virtual QCoro::Task<> initialise();
    // Takes the status and user, notifying when either changed.
    void setState(AuthStatus status, std::optional<AuthUser> user);

private:
    QCoro::Task<> start();

    AuthStatus m_status = AuthStatus::initializing;
    std::optional<AuthUser> m_user;
};
