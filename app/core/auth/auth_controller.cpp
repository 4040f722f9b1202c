/*
 * Defers start to the event loop, where it awaits the virtual initialise and lets setState publish
 * the outcome.
 */
#include "core/auth/auth_controller.h"

#include "core/async.h"

#include <QPointer>
#include <QTimer>

AuthController::AuthController(QObject* parent) : QObject(parent)
{
    QTimer::singleShot(0, this, [this]() { fireAndForget(start()); });
}

AuthController::~AuthController() = default;

QCoro::Task<> AuthController::start()
{
    QPointer<AuthController> self(this);
    try {
        co_await initialise();
    } catch (...) {
        // The controller may have been destroyed during the await; the pointer is then null.
        if (self)
            self->setState(AuthStatus::notConfigured, std::nullopt);
    }
}

QCoro::Task<> AuthController::initialise()
{
    // No cloud backend is configured here.
    setState(AuthStatus::notConfigured, std::nullopt);
    co_return;
}

void AuthController::setState(AuthStatus status, std::optional<AuthUser> user)
{
    if (status == m_status && user == m_user)
        return;
    // Both are stored before the signal, so slots read the new pair.
    m_status = status;
    m_user = std::move(user);
    emit changed();
}
