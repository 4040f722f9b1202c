#pragma once

#include "core/clock.h"
#include "models/setlist.h"

#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>

class NotificationService;
class SetlistController;

// Keeps the gig reminders in step with the gigs once the library has loaded: one full sync from
// the preferences, then, after every change of the gigs side, one gig-reminder sync 3 s after
// the last change of a burst. At most one resync is pending.
class ReminderSync : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kResyncDelayMs = 3000;

    // The two operations of the notification service it drives.
    struct Target {
        std::function<QCoro::Task<>(QList<Setlist>)> syncAllFromPrefs;
        std::function<QCoro::Task<>(QList<Setlist>)> syncGigReminders;
    };
    static Target targetOf(NotificationService& service);

    ReminderSync(SetlistController& setlists, Target target, Clock& clock, QObject* parent = nullptr);
    ~ReminderSync() override;

    // Awaits the full sync, then follows the controller's changes.
    QCoro::Task<> start();
    bool resyncPending() const { return m_timer != 0; }

private:
    void onSetlistsChanged();
    QList<Setlist> currentGigs() const;

    SetlistController& m_setlists;
    Target m_target;
    Clock& m_clock;
    Clock::TimerId m_timer = 0;
};
