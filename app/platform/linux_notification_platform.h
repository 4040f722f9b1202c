#pragma once

#include "core/clock.h"
#include "core/write_chain.h"
#include "platform/notification_platform.h"

#include <QHash>
#include <QObject>

#include <map>
#include <optional>

class QDBusPendingCallWatcher;

// Reminders on Linux: our own schedule, kept in notifications.json (id, title, body, category,
// payload, UTC epoch ms) so it survives a restart while the program runs again, fired by timers on
// the Clock and shown through org.freedesktop.Notifications on the session bus. The default
// action of a shown notification hands its payload to the tap callback.
class LinuxNotificationPlatform final : public QObject, public NotificationPlatform
{
    Q_OBJECT
public:
    // <config>/melvarra/notifications.json
    static QString defaultStorePath();
    // Longest single timer: long waits are re-armed in steps, so a suspended machine or a clock
    // set forward fires the reminder at most this late.
    static constexpr qint64 kMaxTimerMs = 60 * 60 * 1000;

    // busAddress: a D-Bus address to use instead of the session bus (tests).
    explicit LinuxNotificationPlatform(QString storePath = defaultStorePath(), std::optional<QString> busAddress = {},
        QObject* parent = nullptr);
    ~LinuxNotificationPlatform() override;

    // Fails without a bus. Re-reads the schedule, drops what is already past and arms the rest.
    QCoro::Task<> initialize(NotificationSettings settings, TapCallback onTap) override;
    QCoro::Task<> schedule(ScheduledNotification notification) override;
    QCoro::Task<> cancel(int id) override;
    // A notification cannot start the program here: never launched by one.
    QCoro::Task<LaunchDetails> launchDetails() override;

    QList<ScheduledNotification> pending() const;
    // Completes when the schedule file holds the current schedule.
    QCoro::Task<> idle();

signals:
    // After the server answered a due notification (shown), or after it failed (failed).
    void shown(int id, uint serverId);
    void showFailed(int id, const QString& error);

private slots:
    void onActionInvoked(uint serverId, const QString& action);
    void onNotificationClosed(uint serverId, uint reason);

private:
    struct Entry {
        ScheduledNotification notification;
        Clock::TimerId timer = 0;
    };

    // Answers whether the file needs writing again (entries dropped, or unreadable).
    bool readStore();
    QCoro::Task<> persist();
    void arm(int id);
    void onTimer(int id);
    void show(const ScheduledNotification& notification);
    void notify(const ScheduledNotification& notification, bool bodyMarkup);
    void disarm(Entry& entry);

    QString m_storePath;
    std::optional<QString> m_busAddress;
    QString m_connectionName;
    bool m_ready = false;
    NotificationSettings m_settings;
    TapCallback m_onTap;
    Clock* m_clock = nullptr;
    std::map<int, Entry> m_entries;
    QHash<uint, std::optional<QString>> m_shownPayloads;
    WriteChain m_chain;
};
