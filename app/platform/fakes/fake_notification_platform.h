#pragma once

#include "platform/notification_platform.h"

#include <QList>
#include <QPromise>
#include <QSet>

#include <map>
#include <memory>
#include <optional>

// Local notifications for tests: what is scheduled (by id), every cancel, failures arranged for
// initialisation, for given ids and for cancels, and taps and launch details played by hand.
class FakeNotificationPlatform final : public NotificationPlatform
{
public:
    void failInitialize(QString message) { m_initError = std::move(message); }
    // initialize() fails as on a desktop without a notification service.
    void failInitializeWithoutService() { m_noService = true; }
    // While held, initialize() waits until releaseInitialize() (an answer still pending).
    void holdInitialize();
    void releaseInitialize();
    // Scheduling these ids fails (each time).
    void failScheduleOf(int id) { m_failingIds.insert(id); }
    void failCancels(bool fail) { m_failCancels = fail; }
    void setLaunchDetails(LaunchDetails details) { m_launch = std::move(details); }
    void failLaunchDetails(bool fail) { m_failLaunch = fail; }
    // Plays a tap on a shown notification.
    void tap(std::optional<QString> payload);

    int initializeCalls() const { return m_initializeCalls; }
    const NotificationSettings& settings() const { return m_settings; }
    const std::map<int, ScheduledNotification>& scheduled() const { return m_scheduled; }
    std::optional<ScheduledNotification> at(int id) const;
    const QList<int>& cancels() const { return m_cancels; }
    void clearCancels() { m_cancels.clear(); }

    QCoro::Task<> initialize(NotificationSettings settings, TapCallback onTap) override;
    QCoro::Task<> schedule(ScheduledNotification notification) override;
    QCoro::Task<> cancel(int id) override;
    QCoro::Task<LaunchDetails> launchDetails() override;

private:
    std::optional<QString> m_initError;
    bool m_noService = false;
    std::shared_ptr<QPromise<void>> m_initGate;
    QSet<int> m_failingIds;
    bool m_failCancels = false;
    LaunchDetails m_launch;
    bool m_failLaunch = false;
    int m_initializeCalls = 0;
    NotificationSettings m_settings;
    TapCallback m_onTap;
    std::map<int, ScheduledNotification> m_scheduled;
    QList<int> m_cancels;
};
