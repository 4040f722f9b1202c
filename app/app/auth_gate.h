#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class AuthController;
class QStackedLayout;

// The first page of the root navigator: a centred circular progress view while the account
// status is initializing, then the page made by shellFactory (the root shell), built the first
// time it is needed. Follows every change of the AuthController.
// Parts: "authGate.progress".
class AuthGate final : public QWidget
{
    Q_OBJECT
public:
    // shellFactory makes the shell under the parent it is given (the gate).
    AuthGate(AuthController& auth, std::function<QWidget*(QWidget* parent)> shellFactory, QWidget* parent = nullptr);

    // While the account status is not known yet.
    bool isGated() const;
    QWidget* progressView() const { return m_progress; }
    // nullptr until the shell has been built.
    QWidget* shellPage() const { return m_shell; }

signals:
    // The shell page was built and is shown.
    void shellShown(QWidget* page);

private:
    void follow();

    AuthController& m_auth;
    std::function<QWidget*(QWidget* parent)> m_shellFactory;
    QStackedLayout* m_stack;
    QWidget* m_progress;
    QPointer<QWidget> m_shell;
};
