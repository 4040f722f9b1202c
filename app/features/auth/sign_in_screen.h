#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AuthController;
class Button;
class CircularProgress;
class TextField;
class TextLabel;
class ThemeController;

// The page through which the user signs in, creates an account or asks for a password-reset
// mail. It closes itself after a sign-in or a creation the controller reports as signed in.
// The password goes only to the controller; the fields are emptied when the page goes.
// Parts: "signIn.email", "signIn.password" (text fields), "signIn.error", "signIn.submit",
// "signIn.flip", "signIn.forgot", "signIn.notNow".
class SignInScreen final : public QWidget
{
    Q_OBJECT
public:
    SignInScreen(AuthController& auth, ThemeController& theme, bool startInCreateMode, QWidget* parent = nullptr);
    ~SignInScreen() override;

    bool creating() const { return m_creating; }
    bool busy() const { return m_busy; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void submit();
    QCoro::Task<> run(bool create, QString email, QString password);
    QCoro::Task<> forgotPassword();
    void setError(const std::optional<QString>& error);
    void refresh();
    void applyHeader();

    AuthController& m_auth;
    ThemeController& m_theme;
    bool m_creating;
    bool m_busy = false;
    class GradientBox* m_header;
    TextField* m_email;
    TextField* m_password;
    TextLabel* m_error;
    Button* m_submit;
    CircularProgress* m_ring;
    Button* m_flip;
    Button* m_forgot;
    Button* m_notNow;
};
