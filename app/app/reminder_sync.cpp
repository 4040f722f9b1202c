/*
 * Hands copies of the controller's gigs to two injected calls: the full sync once in start(), the
 * gig sync from a timer that each change restarts. The change signal is connected only after the
 * full sync completes, so if that throws, no change is followed. The timer id doubles as the
 * pending flag, with 0 for none.
 */
#include "app/reminder_sync.h"

#include "core/async.h"
#include "features/setlist/setlist_controller.h"
#include "services/notification_service.h"

ReminderSync::Target ReminderSync::targetOf(NotificationService& service)
{
    return {
        [&service](QList<Setlist> gigs) { return service.syncAllFromPrefs(std::move(gigs)); },
        [&service](QList<Setlist> gigs) { return service.syncGigReminders(std::move(gigs)); },
    };
}

ReminderSync::ReminderSync(SetlistController& setlists, Target target, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_setlists(setlists)
    , m_target(std::move(target))
    , m_clock(clock)
{
}

ReminderSync::~ReminderSync()
{
    if (m_timer != 0)
        m_clock.cancelTimer(m_timer);
}

QList<Setlist> ReminderSync::currentGigs() const
{
    QList<Setlist> gigs;
    for (const std::shared_ptr<Setlist>& gig : m_setlists.gigs())
        gigs.append(*gig);
    return gigs;
}

QCoro::Task<> ReminderSync::start()
{
    QCoro::Task<> full = m_target.syncAllFromPrefs(currentGigs());
    co_await std::move(full);
    connect(&m_setlists, &SetlistController::changed, this, &ReminderSync::onSetlistsChanged);
}

void ReminderSync::onSetlistsChanged()
{
    // Changes at 0, 1 and 2 s cancel two timers and give one sync at 5 s.
    if (m_timer != 0)
        m_clock.cancelTimer(m_timer);
    m_timer = m_clock.startTimer(kResyncDelayMs, [this]() {
        // Cleared first, so neither a later change nor the destructor cancels a timer that has
        // already fired.
        m_timer = 0;
        fireAndForget(m_target.syncGigReminders(currentGigs()));
    });
}
