/*
 * Compares each reported state with a remembered flag, seeded at construction, so a signal goes
 * out only when activity really flips; Inactive to Hidden emits nothing.
 */
#include "core/app_lifecycle.h"

#include <QGuiApplication>

QtAppLifecycle::QtAppLifecycle(QObject* parent)
    : AppLifecycle(parent)
    , m_active(QGuiApplication::applicationState() == Qt::ApplicationActive)
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &QtAppLifecycle::onStateChanged);
}

void QtAppLifecycle::onStateChanged(Qt::ApplicationState state)
{
    const bool active = state == Qt::ApplicationActive;
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        emit resumed();
    else
        emit inactive();
}
