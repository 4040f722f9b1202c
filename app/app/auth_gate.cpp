/*
 * Switches a stacked layout between a progress page and the shell. The constructor and each change
 * signal go through follow(), which reads the account status afresh.
 */
#include "app/auth_gate.h"

#include "kit/ui/circular_progress.h"
#include "services/auth/auth_controller.h"

#include <QStackedLayout>
#include <QVBoxLayout>

AuthGate::AuthGate(AuthController& auth, std::function<QWidget*(QWidget* parent)> shellFactory, QWidget* parent)
    : QWidget(parent), m_auth(auth), m_shellFactory(std::move(shellFactory))
{
    setObjectName(QStringLiteral("authGate"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_progress = new QWidget(this);
    m_progress->setObjectName(QStringLiteral("authGate.progress"));
    auto* centre = new QVBoxLayout(m_progress);
    auto* spinner = new CircularProgress(m_progress);
    centre->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(m_progress);

    connect(&m_auth, &AuthController::changed, this, &AuthGate::follow);
    // The status may already be known, in which case no signal need come to show the shell.
    follow();
}

bool AuthGate::isGated() const { return m_auth.status() == AuthStatus::initializing; }

void AuthGate::follow()
{
    if (isGated()) {
        m_stack->setCurrentWidget(m_progress);
        return;
    }
    // m_shell is a QPointer, so a deleted shell reads as null and the next change builds another.
    // A factory returning null is asked again at the next change.
    if (!m_shell && m_shellFactory) {
        m_shell = m_shellFactory(this);
        if (m_shell) {
            m_stack->addWidget(m_shell);
            m_stack->setCurrentWidget(m_shell);
            emit shellShown(m_shell);
            return;
        }
    }
    if (m_shell)
        m_stack->setCurrentWidget(m_shell);
}
