#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class AuthController;
class QVBoxLayout;
struct AppRoutes;

// The account on the Settings page: who is signed in (sign out, delete the account) or the way
// to sign in, and the e-mail verification card. Absent while the account state is still
// initialising or the backend is not configured. Rebuilt whenever the account changes.
// Parts: "accountSection.signIn", "accountSection.name", "accountSection.signOut",
// "accountSection.delete", "accountSection.verify", "accountSection.resend", "accountSection.clicked".
class AccountSection final : public QWidget
{
    Q_OBJECT
public:
    AccountSection(AuthController& auth, const AppRoutes& routes, QWidget* parent = nullptr);

private:
    void rebuild();
    void openSignIn();
    QCoro::Task<> checkVerified();
    QCoro::Task<> resend();
    QCoro::Task<> signOut();
    QCoro::Task<> deleteAccount();

    AuthController& m_auth;
    const AppRoutes& m_routes;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
};
