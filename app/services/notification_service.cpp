/*
 * Keeps the platform's scheduled notifications in step with the gig list and the practice setting.
 * A sync first awaits ensureReady, cancels the ids planned before and then schedules afresh, so
 * that running it again replaces reminders instead of adding to them. Gig ids are derived from a
 * hash and stored in the preferences, which lets a later process cancel them; practice ids are a
 * fixed run of numbers. Both syncs go through schedule, which drops times already past and lets
 * platform errors through for the sync to log.
 */
#include "services/notification_service.h"

#include "core/app_log.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/preferences.h"

#include <QDateTime>
#include <QPromise>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace {

const QString kTag = QStringLiteral("notify");
const QString kGigsKey = QStringLiteral("notify.gigs");
const QString kScheduledIdsKey = QStringLiteral("notify.gig.scheduledIds");
const QString kPermissionAskedKey = QStringLiteral("notify.permissionAsked");

// "Gig today" moved to later on the day itself only while it still lands before this hour.
constexpr int kLatestSameDayHour = 21;

// Not owned. Whoever installs a service keeps it alive; the destructor only clears the pointer.
NotificationService* g_instance = nullptr;

QDateTime inLocalZone(const LocalDateTime& t)
{
    return QDateTime::fromMSecsSinceEpoch(t.millisecondsSinceEpoch(), QTimeZone::systemTimeZone());
}

QDate localDate(const LocalDateTime& t) { return inLocalZone(t).date(); }

// The moment of a wall-clock time on a calendar day; a time that a clock change skips moves on
// by the hour the change skipped.
LocalDateTime atLocal(const QDate& date, int hour, int minute)
{
    // Clamping keeps the QTime valid for out-of-range settings: hour 25 becomes 23 and minute -5
    // becomes 0.
    const QTime time(std::clamp(hour, 0, 23), std::clamp(minute, 0, 59));
    QDateTime at(date, time, QTimeZone::systemTimeZone());
    // When Qt reports a skipped time as invalid, 02:30 on a day whose clock jumps from 02:00 to
    // 03:00 becomes 03:30.
    if (!at.isValid())
        at = QDateTime(date, time.addSecs(3600), QTimeZone::systemTimeZone());
    return LocalDateTime::fromMillisecondsSinceEpoch(at.toMSecsSinceEpoch());
}

QString gigTitle(const Setlist& gig)
{
    const QString venue = gig.venue.trimmed();
    return venue.isEmpty() ? gig.name : venue;
}

} // namespace

NotificationService::NotificationService(Preferences& preferences, std::shared_ptr<NotificationPlatform> platform)
    : m_preferences(preferences)
    , m_platform(std::move(platform))
    , m_tapHandler(std::make_shared<TapHandler>())
{
}

NotificationService::~NotificationService()
{
    // A different service installed in the meantime stays in place.
    if (g_instance == this)
        g_instance = nullptr;
}

NotificationService* NotificationService::instance() { return g_instance; }

void NotificationService::setInstance(NotificationService* service) { g_instance = service; }

NotificationCategory NotificationService::remindersCategory()
{
    return {QStringLiteral("melvarra_reminders"), QStringLiteral("Reminders"), QStringLiteral("Gig and practice reminders"),
            false};
}

NotificationCategory NotificationService::gigDayCategory()
{
    return {QStringLiteral("melvarra_gig_day"), QStringLiteral("Gig day"), QStringLiteral("The day-of-show reminder"), true};
}

quint32 NotificationService::gigHash(const QString& gigId)
{
    // FNV-1a over the UTF-16 units: the same id gives the same ids in every run.
    quint32 h = 2166136261u;
    for (const QChar c : gigId) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    // Dropping the top bit keeps the value within a non-negative int.
    return h & 0x7FFFFFFFu;
}

int NotificationService::gigId(const QString& gigId, int which)
{
    // A remainder of 5 gives the ids 100010 and 100011. The largest, 389999, ends at 879999, so
    // gig ids stay below kPracticeIdBase.
    const int r = int(gigHash(gigId) % quint32(kGigSlots));
    return kGigIdBase + 2 * r + which;
}

// Assigns into the shared object instead of replacing the pointer, because the tap callback given
// to the platform watches that same object.
void NotificationService::setTapHandler(TapHandler handler) { *m_tapHandler = std::move(handler); }

QCoro::Task<bool> NotificationService::ensureReady()
{
    // Both outcomes are final for this object: after a success or a failure the platform is not
    // initialised again.
    if (m_ready)
        co_return true;
    if (m_failed)
        co_return false;
    // A call that arrives while the first is still suspended waits for it instead of initialising
    // a second time, then reads the outcome from m_ready.
    if (m_initializing) {
        // Copied out, because the first caller resets m_initializing before it finishes the
        // promise.
        QFuture<void> settled = *m_initializing;
        co_await settled;
        co_return bool(m_ready);
    }
    QPromise<void> done;
    done.start();
    m_initializing = done.future();

    // Holding the error lets success and failure share the clean-up below, so waiting callers are
    // released either way.
    std::exception_ptr failure;
    try {
        if (!QTimeZone::systemTimeZone().isValid())
            throw std::runtime_error("the local time zone is unknown");
        // Taps reach whatever handler is set at that moment, even after the service is gone.
        std::weak_ptr<TapHandler> handler = m_tapHandler;
        // The platform is shared and may outlive the service. Once the service is destroyed lock()
        // yields nothing and the tap is dropped, as it is with an empty handler.
        NotificationPlatform::TapCallback onTap = [handler](std::optional<QString> payload) {
            if (const auto h = handler.lock(); h && *h)
                (*h)(std::move(payload));
        };
        NotificationSettings settings{QStringLiteral("Melvarra"), QStringLiteral("Melvarra.Desktop"),
                                      QStringLiteral("6f1c3a52-8b7e-4d2a-9c41-0e5d7b3a9f18")};
        co_await m_platform->initialize(std::move(settings), std::move(onTap));
        m_ready = true;
    } catch (const NotificationServiceMissing&) {
        m_serviceMissing = true;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_failed = true;
        AppLog::log(kTag, QStringLiteral("notifications unavailable: %1").arg(describeException(failure)));
    }
    // By now m_ready and m_failed are settled, so callers resumed by finish() read the final
    // result.
    m_initializing.reset();
    done.finish();
    co_return bool(m_ready);
}

QCoro::Task<bool> NotificationService::notificationsEnabled()
{
    co_return co_await ensureReady();
}

QCoro::Task<bool> NotificationService::requestPermission()
{
    co_return co_await ensureReady();
}

QCoro::Task<> NotificationService::schedule(int id, QString title, QString body, LocalDateTime when,
    std::optional<QString> payload, NotificationCategory details)
{
    // Dropping a past time is not an error. For a gig tomorrow the two-day reminder is already
    // past, so only the one for the day itself reaches the platform.
    if (when < Clock::instance().now())
        co_return;
    // A named value: GCC 12 mishandles aggregate temporaries inside a co_await expression.
    ScheduledNotification notification{id, title, body, details, payload, when};
    co_await m_platform->schedule(std::move(notification));
}

QCoro::Task<> NotificationService::syncGigReminders(QList<Setlist> gigs)
{
    // With gig reminders switched off the sync still runs: it cancels the old ones, schedules none
    // and stores an empty list.
    const bool gigsOn = m_preferences.getBool(kGigsKey).value_or(true);
    if (!co_await ensureReady())
        co_return;

    // The stored ids are used because they can't be worked out again: a gig may have been deleted,
    // or moved to another slot by a collision.
    const QStringList previous = m_preferences.getStringList(kScheduledIdsKey).value_or(QStringList());
    for (const QString& text : previous) {
        bool ok = false;
        const int id = text.toInt(&ok);
        if (!ok)
            continue;
        // One failed cancel must not keep the remaining ids from being cancelled.
        try {
            co_await m_platform->cancel(id);
        } catch (...) {
        }
    }

    const LocalDateTime now = Clock::instance().now();
    const QDate today = localDate(now);
    QStringList newIds;
    QSet<int> takenSlots;
    bool permissionChecked = false;
    for (const Setlist& gig : gigs) {
        if (gig.isTemplate || !gigsOn || !gig.date || gig.finished)
            continue;
        // Only the local calendar day of the gig counts; its time of day plays no part in the
        // reminders.
        const LocalDateTime::Fields f = gig.date->toLocal().fields();
        const QDate date(f.year, f.month, f.day);

        LocalDateTime dayTime = atLocal(date, 10, 0);
        // A sync at 14:00 on the gig day moves the reminder from 10:00 to 16:00. At 18:59 it still
        // fits, at 20:59; at 19:00 it would land at 21:00, so dayTime stays at 10:00 and schedule
        // drops it.
        if (dayTime < now && date == today) {
            // Later on the same day only: after 22:00 now + 2 h is tomorrow, whatever its hour.
            const LocalDateTime later = now.addSeconds(2 * 3600);
            const QDateTime laterLocal = inLocalZone(later);
            if (laterLocal.date() == date && laterLocal.time().hour() < kLatestSameDayHour)
                dayTime = later;
        }
        const LocalDateTime earlyTime = atLocal(date.addDays(-2), 10, 0);

        // Permission is asked for only when a reminder lies ahead. The flag is stored before the
        // request, and permissionChecked limits it to one request per sync even if that write
        // fails.
        if (!permissionChecked && dayTime > now && !m_preferences.getBool(kPermissionAskedKey).value_or(false)) {
            permissionChecked = true;
            try {
                co_await m_preferences.setBool(kPermissionAskedKey, true);
            } catch (...) {
            }
            co_await requestPermission();
        }

        // Two gigs of one sync never share ids: a taken slot moves on to the next free one.
        int slot = int(gigHash(gig.id) % quint32(kGigSlots));
        // Wraps from slot 389999 to 0. The gig earlier in the list keeps its slot, and the search
        // ends as long as there are fewer gigs than slots.
        while (takenSlots.contains(slot))
            slot = (slot + 1) % kGigSlots;
        takenSlots.insert(slot);
        const int earlyId = kGigIdBase + 2 * slot;
        const int dayId = earlyId + 1;

        const QString title = gigTitle(gig);
        const QString payload = QStringLiteral("gig:") + gig.id;
        std::exception_ptr failure;
        try {
            co_await schedule(earlyId, QStringLiteral("Gig in 2 days"),
                title + QStringLiteral(" — check the setlist and charge your gear."), earlyTime, payload);
            co_await schedule(dayId, QStringLiteral("Gig today"), title + QStringLiteral(" — break a leg tonight!"), dayTime,
                payload, gigDayCategory());
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            AppLog::log(kTag, QStringLiteral("gig reminder schedule failed: %1").arg(describeException(failure)));
            continue;
        }
        // Both ids are recorded even when schedule dropped one as past, so the next sync may
        // cancel an id that was never handed over.
        newIds << QString::number(earlyId) << QString::number(dayId);
    }

    try {
        co_await m_preferences.setStringList(kScheduledIdsKey, newIds);
    } catch (...) {
    }
}

QCoro::Task<> NotificationService::syncPracticeReminder(bool enabled, int hour, int minute)
{
    if (!co_await ensureReady())
        co_return;
    // The practice ids are fixed, 900000 to 900059, so the whole range is cancelled without a
    // stored list. This comes before the enabled check so that switching the reminder off clears
    // it.
    for (int i = 0; i < kPracticeDays; ++i) {
        try {
            co_await m_platform->cancel(kPracticeIdBase + i);
        } catch (...) {
        }
    }
    if (!enabled)
        co_return;

    const LocalDateTime now = Clock::instance().now();
    QDate first = localDate(now);
    // At exactly the chosen minute today's reminder counts as missed and the run starts tomorrow.
    if (atLocal(first, hour, minute) <= now)
        first = first.addDays(1);
    // Each time is built from its calendar day, not by adding 24 hours, so the reminder keeps its
    // wall-clock hour across a clock change.
    for (int i = 0; i < kPracticeDays; ++i) {
        std::exception_ptr failure;
        try {
            co_await schedule(kPracticeIdBase + i, QStringLiteral("Practice time"),
                QStringLiteral("A few minutes keeps the streak alive — the studio is waiting."),
                atLocal(first.addDays(i), hour, minute), QStringLiteral("practice"));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            AppLog::log(kTag, QStringLiteral("practice reminder schedule failed: %1").arg(describeException(failure)));
            // Unlike in the gig sync, the first failure ends the run, leaving one log line instead
            // of up to 60.
            break;
        }
    }
}

QCoro::Task<> NotificationService::syncAllFromPrefs(QList<Setlist> gigs)
{
    // The syncs run one after the other. Without stored values the practice reminder is off, and
    // its time is 18:00.
    co_await syncGigReminders(std::move(gigs));
    co_await syncPracticeReminder(m_preferences.getBool(QStringLiteral("notify.practice")).value_or(false),
        int(m_preferences.getInt(QStringLiteral("notify.practiceHour")).value_or(18)),
        int(m_preferences.getInt(QStringLiteral("notify.practiceMinute")).value_or(0)));
}

QCoro::Task<std::optional<QString>> NotificationService::consumeLaunchPayload()
{
    if (!co_await ensureReady())
        co_return std::nullopt;
    // Stays empty when the query fails or when something other than a notification launched the
    // program.
    std::optional<QString> payload;
    try {
        const LaunchDetails details = co_await m_platform->launchDetails();
        if (details.launchedByNotification)
            payload = details.payload;
    } catch (...) {
    }
    co_return payload;
}
