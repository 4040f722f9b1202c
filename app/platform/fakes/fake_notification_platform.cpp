/*
 * Keeps notifications in a map by id instead of showing them. initialize stores the settings and
 * the tap callback only when it succeeds, and tap does nothing until a callback is stored.
 * Arranged failures are thrown from inside the tasks, so they reach whoever awaits them.
 */
#include "platform/fakes/fake_notification_platform.h"

#include <qcoro/qcorofuture.h>

#include <utility>

#include <stdexcept>

void FakeNotificationPlatform::tap(std::optional<QString> payload)
{
    if (m_onTap)
        m_onTap(std::move(payload));
}

std::optional<ScheduledNotification> FakeNotificationPlatform::at(int id) const
{
    const auto it = m_scheduled.find(id);
    if (it == m_scheduled.end())
        return std::nullopt;
    return it->second;
}

void FakeNotificationPlatform::holdInitialize()
{
    m_initGate = std::make_shared<QPromise<void>>();
    m_initGate->start();
}

void FakeNotificationPlatform::releaseInitialize()
{
    if (const std::shared_ptr<QPromise<void>> gate = std::exchange(m_initGate, nullptr))
        gate->finish();
}

QCoro::Task<> FakeNotificationPlatform::initialize(NotificationSettings settings, TapCallback onTap)
{
    ++m_initializeCalls;
    // The local copy keeps the promise alive after releaseInitialize clears the member. The
    // failure checks come after the wait, so a failure can be arranged while initialize is held.
    if (const std::shared_ptr<QPromise<void>> gate = m_initGate) {
        QFuture<void> released = gate->future();
        co_await released;
    }
    if (m_noService)
        throw NotificationServiceMissing("no session bus");
    if (m_initError)
        throw std::runtime_error(m_initError->toStdString());
    m_settings = std::move(settings);
    m_onTap = std::move(onTap);
    co_return;
}

QCoro::Task<> FakeNotificationPlatform::schedule(ScheduledNotification notification)
{
    if (m_failingIds.contains(notification.id))
        throw std::runtime_error(QStringLiteral("scheduling %1 refused").arg(notification.id).toStdString());
    // An id already scheduled is replaced, so the map holds one entry per id.
    m_scheduled[notification.id] = std::move(notification);
    co_return;
}

QCoro::Task<> FakeNotificationPlatform::cancel(int id)
{
    // Recorded before the refusal: a failed cancel still shows in cancels, while its notification
    // stays scheduled.
    m_cancels.append(id);
    if (m_failCancels)
        throw std::runtime_error("cancel refused");
    m_scheduled.erase(id);
    co_return;
}

QCoro::Task<LaunchDetails> FakeNotificationPlatform::launchDetails()
{
    if (m_failLaunch)
        throw std::runtime_error("launch details unavailable");
    co_return LaunchDetails(m_launch);
}
