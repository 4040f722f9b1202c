/*
 * Shows the reminder switches and takes each change along one path: the member is set and the rows
 * redrawn, permission is asked for when a reminder is to be on, and the outcome is stored and then
 * synced to the notification service. These steps are coroutines that may outlive the widget, so
 * after a wait they touch the section only through a QPointer. The rows' state is derived from the
 * members in refresh().
 */
#include "features/settings/reminders_section.h"

#include "core/async.h"
#include "core/preferences.h"
#include "features/setlist/setlist_controller.h"
#include "features/settings/settings_card.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/switch_row.h"
#include "kit/ui/text_label.h"
#include "kit/ui/time_picker.h"
#include "services/notification_service.h"

#include <QLocale>
#include <QVBoxLayout>

namespace {

const QString kGigs = QStringLiteral("notify.gigs");
const QString kPractice = QStringLiteral("notify.practice");
const QString kHour = QStringLiteral("notify.practiceHour");
const QString kMinute = QStringLiteral("notify.practiceMinute");

// Copies each gig out of the controller, so the list given to the notification service stands on
// its own while the sync waits.
QList<Setlist> gigsOf(const SetlistController& setlists)
{
    QList<Setlist> out;
    for (const auto& gig : setlists.gigs())
        out << *gig;
    return out;
}

// Asks for permission, then whether notifications may show; tells the user when they may not,
// and why, while the section still shows.
QCoro::Task<bool> ensureNotificationsAllowed(NotificationService& service, QPointer<QWidget> section)
{
    // The request's own outcome is not used; the state asked for next decides, so a permission
    // settled earlier counts just the same.
    co_await service.requestPermission();
    const bool enabled = co_await service.notificationsEnabled();
    if (!enabled && isStillShown(section))
        if (SnackBarHost* host = SnackBarHost::of(section)) {
            host->hideCurrent();
            // The remedies differ: with no service running there is no setting to allow, so that
            // case gets its own text.
            host->show(service.isServiceMissing()
                    ? QStringLiteral("No notification service is running on this desktop, so reminders can't be shown.")
                    : QStringLiteral("Notifications are blocked for Melvarra — allow them in your system settings, "
                                     "then flip this back on."));
        }
    co_return enabled;
}

} // namespace

QString reminderTimeText(int hour, int minute)
{
    // The locale is fixed, so the desktop's own language and 24-hour setting play no part: 18 and
    // 0 give 6:00 PM.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(QTime(hour, minute), QLocale::ShortFormat);
}

RemindersSection::RemindersSection(Preferences& preferences, SetlistController& setlists, QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_setlists(setlists)
    , m_gigsRow(new SwitchRow(QStringLiteral("Gig reminders"), QStringLiteral("Two days before and on the day of a dated gig")))
    , m_practiceRow(new SwitchRow(QStringLiteral("Daily practice reminder")))
    , m_timeRow(new ListTile(QStringLiteral("schedule"), QStringLiteral("Reminder time")))
    , m_timeText(new TextLabel({}, &TypeScale::bodyLarge, &ColorScheme::onSurface))
{
    m_gigs = preferences.getBool(kGigs).value_or(true);
    m_practice = preferences.getBool(kPractice).value_or(false);
    const std::optional<qint64> hour = preferences.getInt(kHour);
    const std::optional<qint64> minute = preferences.getInt(kMinute);
    // The stored time is taken as a pair or not at all: 7 with 75 leaves the default 18:00 instead
    // of giving 7:00.
    if (hour && minute && *hour >= 0 && *hour <= 23 && *minute >= 0 && *minute <= 59) {
        m_hour = int(*hour);
        m_minute = int(*minute);
    }
    if (const NotificationService* service = NotificationService::instance())
        m_unavailable = service->isUnavailable();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingsCard;
    m_gigsRow->setObjectName(QStringLiteral("reminders.gigs"));
    m_gigsRow->setIconName(QStringLiteral("celebration"));
    m_practiceRow->setObjectName(QStringLiteral("reminders.practice"));
    m_practiceRow->setIconName(QStringLiteral("timer"));
    m_timeRow->setObjectName(QStringLiteral("reminders.time"));
    m_timeRow->setClickable(true);
    m_timeText->setObjectName(QStringLiteral("reminders.time.value"));
    m_timeText->setWeight(700);
    m_timeRow->setTrailingWidget(m_timeText);
    card->addRow(m_gigsRow);
    card->addRow(m_practiceRow);
    // As the third row this one does get a divider, so the pointer is not null. refresh() hides
    // the two together, or a loose line would end the card.
    m_timeDivider = card->addRow(m_timeRow);
    column->addWidget(card);

    connect(m_gigsRow, &SwitchRow::toggled, this, [this](bool on) { fireAndForget(setGigs(on)); });
    connect(m_practiceRow, &SwitchRow::toggled, this, [this](bool on) {
        // applyPractice() reads m_practice when it starts, so the member has to be set first. The
        // redraw shows the time row without waiting for the permission.
        m_practice = on;
        refresh();
        fireAndForget(applyPractice());
    });
    connect(m_timeRow, &ListTile::clicked, this, [this] { fireAndForget(pickTime()); });
    refresh();
}

void RemindersSection::refresh()
{
    const bool practice = m_practice && !m_unavailable;
    m_gigsRow->setChecked(m_gigs && !m_unavailable);
    m_practiceRow->setChecked(practice);
    const QString time = reminderTimeText(m_hour, m_minute);
    m_practiceRow->setSubtitle(
        practice ? QStringLiteral("Every day at ") + time : QStringLiteral("A gentle nudge to keep the streak alive"));
    m_timeText->setText(time);
    m_timeDivider->setVisible(practice);
    m_timeRow->setVisible(practice);
}

QCoro::Task<> RemindersSection::setGigs(bool on)
{
    QPointer<RemindersSection> self(this);
    // Taken while the section exists: these references still work after a wait that the section
    // did not survive, where reading a member would not. Both objects must outlive the coroutine.
    Preferences& preferences = m_preferences;
    SetlistController& setlists = m_setlists;
    m_gigs = on;
    refresh();
    NotificationService* service = NotificationService::instance();
    // Switching off never asks for permission. A refusal turns the choice into off, and that is
    // what gets stored and synced below.
    if (on && service && !co_await ensureNotificationsAllowed(*service, QPointer<QWidget>(this))) {
        on = false;
        if (self) {
            self->m_gigs = false;
            self->m_unavailable = true;
            self->refresh();
        }
    }
    co_await preferences.setBool(kGigs, on);
    // The reminders follow the stored choice even when the page has gone meanwhile.
    if (NotificationService* now = NotificationService::instance())
        co_await now->syncGigReminders(gigsOf(setlists));
}

QCoro::Task<> RemindersSection::applyPractice()
{
    QPointer<RemindersSection> self(this);
    Preferences& preferences = m_preferences;
    bool on = m_practice;
    // Choice and time are copied before the first wait, so what is stored and what is synced agree
    // even if the user changes a row meanwhile.
    const int hour = m_hour;
    const int minute = m_minute;
    NotificationService* service = NotificationService::instance();
    if (on && service && !co_await ensureNotificationsAllowed(*service, QPointer<QWidget>(this))) {
        on = false;
        if (self) {
            self->m_practice = false;
            self->m_unavailable = true;
            self->refresh();
        }
    }
    // The time is stored with the switch off too, so it is there when practice is switched on
    // again.
    co_await preferences.setBool(kPractice, on);
    co_await preferences.setInt(kHour, hour);
    co_await preferences.setInt(kMinute, minute);
    if (NotificationService* now = NotificationService::instance())
        co_await now->syncPracticeReminder(on, hour, minute);
}

QCoro::Task<> RemindersSection::pickTime()
{
    QPointer<RemindersSection> self(this);
    const std::optional<QTime> picked = co_await pickTimeOfDay(this, QTime(m_hour, m_minute));
    if (!picked || !self)
        co_return;
    self->m_hour = picked->hour();
    self->m_minute = picked->minute();
    self->refresh();
    co_await self->applyPractice();
}
