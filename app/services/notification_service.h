#pragma once

#include "models/setlist.h"
#include "platform/notification_platform.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class Preferences;

// The process's owner of local notifications: two reminders per dated, unfinished gig ("Gig in
// 2 days", "Gig today"), a daily practice reminder for the next 60 days, and the payload of a
// tapped reminder handed to tapHandler. The platform is initialised on first use; when that
// fails every operation is a silent no-op for the rest of the process. UI thread only.
class NotificationService
{
public:
    using TapHandler = std::function<void(std::optional<QString> payload)>;

    static constexpr int kGigIdBase = 100'000;
    static constexpr int kGigSlots = 390'000;
    static constexpr int kPracticeIdBase = 900'000;
    static constexpr int kPracticeDays = 60;

    NotificationService(Preferences& preferences, std::shared_ptr<NotificationPlatform> platform);
    ~NotificationService();

    // The process's service, installed by the start-up sequence; nullptr before.
    static NotificationService* instance();
    static void setInstance(NotificationService* service);

    QCoro::Task<bool> ensureReady();
    QCoro::Task<bool> notificationsEnabled();
    QCoro::Task<bool> requestPermission();
    // Known once a first use failed: notifications cannot show for the rest of the process, and
    // whether that is because no notification service runs here.
    bool isUnavailable() const { return m_failed; }
    bool isServiceMissing() const { return m_serviceMissing; }

    // gigs: the non-template setlists of the setlist controller.
    QCoro::Task<> syncGigReminders(QList<Setlist> gigs);
    QCoro::Task<> syncPracticeReminder(bool enabled, int hour, int minute);
    QCoro::Task<> syncAllFromPrefs(QList<Setlist> gigs);
    // None on this platform unless the platform says a notification launched the program.
    QCoro::Task<std::optional<QString>> consumeLaunchPayload();

    // Set by the root shell while it exists; an empty handler drops taps.
    void setTapHandler(TapHandler handler);

    // 100000 + 2 × r + which (which 0: two days before, 1: on the day), r = the 31-bit hash of
    // the gig id mod 390000. A sync moves a gig whose r another gig took to the next free r.
    static int gigId(const QString& gigId, int which);
    static quint32 gigHash(const QString& gigId);

    static NotificationCategory remindersCategory();
    static NotificationCategory gigDayCategory();

private:
    QCoro::Task<> schedule(int id, QString title, QString body, LocalDateTime when, std::optional<QString> payload,
        NotificationCategory details = remindersCategory());

    Preferences& m_preferences;
    std::shared_ptr<NotificationPlatform> m_platform;
    std::shared_ptr<TapHandler> m_tapHandler;
    bool m_ready = false;
    bool m_failed = false;
    bool m_serviceMissing = false;
    std::optional<QFuture<void>> m_initializing;
};
