/*
 * Shows the cloud backup either as one sign-in tile or as a card with two switches and two
 * actions, depending on whether a user is signed in. A change of the account rebuilds the whole
 * content, while the switch values, the last upload time and the busy flag live in the widget and
 * are put back by refresh. Upload and sync are coroutines that share the busy flag, so one does
 * not start while the other runs. The widget may go away during an await, so they come back to it
 * through guarded pointers.
 */
#include "features/settings/cloud_backup_tiles.h"

#include "core/async.h"
#include "services/auth/auth_controller.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "kit/furniture/app_routes.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/route.h"
#include "kit/ui/switch_row.h"
#include "features/settings/backup/cloud_sync.h"
#include "features/settings/settings_card.h"
#include "services/cloud_backup/cloud_backup_service.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString kAutoBackup = QStringLiteral("cloud.autoBackup");
const QString kAutoSync = QStringLiteral("cloud.autoSync");
const QString kLastUpload = QStringLiteral("cloud.lastUploadAt");

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

} // namespace

// Each unit is cut down, not rounded: 59 seconds is "just now", 3599 is "59 min ago", 86399 is "23
// h ago" and 86400 is "1 day ago". A time in the future, as after the clock was set back, gives a
// negative count and also reads "just now".
QString cloudAgoText(const LocalDateTime& then, const LocalDateTime& now)
{
    const qint64 seconds = (now.millisecondsSinceEpoch() - then.millisecondsSinceEpoch()) / 1000;
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral(" min ago");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral(" h ago");
    const qint64 days = seconds / 86400;
    return QString::number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"))
        + QStringLiteral(" ago");
}

CloudBackupTiles::CloudBackupTiles(AuthController& auth, const AppRoutes& routes, CloudSync& sync,
    Preferences& preferences, Clock& clock, QWidget* parent)
    : QWidget(parent), m_auth(auth), m_routes(routes), m_sync(sync), m_preferences(preferences), m_clock(clock)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Both switches count as on until the user has stored a choice.
    m_autoBackup = preferences.getBool(kAutoBackup).value_or(true);
    m_autoSync = preferences.getBool(kAutoSync).value_or(true);
    if (const std::optional<QString> stamp = preferences.getString(kLastUpload))
        m_lastUpload = LocalDateTime::parse(*stamp);
    // Connected before the first build; later sign-ins and sign-outs arrive through the same
    // function.
    connect(&m_auth, &AuthController::changed, this, &CloudBackupTiles::rebuild);
    rebuild();
}

// Replaces the content instead of adapting it. State must not be kept in the row widgets, as they
// are lost here; the closing refresh fills the new ones from the members, so a rebuild during an
// upload still shows progress and disabled rows.
void CloudBackupTiles::rebuild()
{
    // A control of the old content may be the one whose signal brought us here.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget;
    // The old rows are about to be deleted. Clearing all the pointers keeps refresh from touching
    // them, and those of the branch not taken stay null.
    m_signIn = nullptr;
    m_autoBackupRow = nullptr;
    m_backUpNow = nullptr;
    m_autoSyncRow = nullptr;
    m_syncNow = nullptr;
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_auth.user()) {
        m_signIn = new ListTile(QStringLiteral("cloud_off"), QStringLiteral("Cloud backup"),
            QStringLiteral("Sign in and your lyrics, chords & setlists back up to your account — free (audio stays in "
                           "local backups)"),
            ListTileTrailing::chevron);
        m_signIn->setObjectName(QStringLiteral("cloudTiles.signIn"));
        m_signIn->setClickable(true);
        connect(m_signIn, &ListTile::clicked, this, [this] {
            // The route is optional; without one the click does nothing.
            if (m_routes.signIn)
                pushSettingsPage(this, m_routes.signIn(false, false), QStringLiteral("signIn"));
        });
        column->addWidget(m_signIn);
    } else {
        auto* card = new SettingsCard(true);
        m_autoBackupRow = new SwitchRow(QStringLiteral("Cloud backup"),
            QStringLiteral("Songs, setlists & gigs upload after every change. Audio stays on this device."));
        m_autoBackupRow->setObjectName(QStringLiteral("cloudTiles.autoBackup"));
        m_autoBackupRow->setIconName(QStringLiteral("cloud_done"));
        connect(m_autoBackupRow, &SwitchRow::toggled, this, [this](bool on) { fireAndForget(setAutoBackup(on)); });
        m_backUpNow = new ListTile(QStringLiteral("cloud_upload"), QStringLiteral("Back up now"));
        m_backUpNow->setObjectName(QStringLiteral("cloudTiles.backUpNow"));
        m_backUpNow->setClickable(true);
        connect(m_backUpNow, &ListTile::clicked, this, [this] { fireAndForget(backUpNow()); });
        m_autoSyncRow = new SwitchRow(QStringLiteral("Sync automatically"),
            QStringLiteral("Pull the other device’s changes when the app opens — asks only when both devices changed"));
        m_autoSyncRow->setObjectName(QStringLiteral("cloudTiles.autoSync"));
        m_autoSyncRow->setIconName(QStringLiteral("cloud_sync"));
        connect(m_autoSyncRow, &SwitchRow::toggled, this, [this](bool on) {
            // The member is set before the write starts, so a rebuild in the meantime shows the
            // new choice.
            m_autoSync = on;
            fireAndForget(m_preferences.setBool(kAutoSync, on));
        });
        m_syncNow = new ListTile(QStringLiteral("cloud_download"), QStringLiteral("Sync from cloud"),
            QStringLiteral("Replace this device’s library with the latest cloud backup (recordings not included)"));
        m_syncNow->setObjectName(QStringLiteral("cloudTiles.syncNow"));
        m_syncNow->setClickable(true);
        connect(m_syncNow, &ListTile::clicked, this, [this] { fireAndForget(syncNow()); });
        card->addRow(m_autoBackupRow);
        card->addRow(m_backUpNow);
        card->addRow(m_autoSyncRow);
        card->addRow(m_syncNow);
        column->addWidget(card);
    }
    layout()->addWidget(m_content);
    refresh();
}

// The one place that brings the rows in line with the members; call it after changing any of them.
void CloudBackupTiles::refresh()
{
    // The four rows are made together, so this one pointer tells whether the signed-in card
    // exists. When signed out there is nothing to fill in.
    if (!m_backUpNow)
        return;
    m_autoBackupRow->setChecked(m_autoBackup);
    m_autoSyncRow->setChecked(m_autoSync);
    m_backUpNow->setSubtitle(m_lastUpload ? QStringLiteral("Last backup from this device ")
                                                + cloudAgoText(*m_lastUpload, m_clock.now())
                                          : QStringLiteral("No backup from this device yet"));
    m_backUpNow->setTrailing(m_busy ? ListTileTrailing::progress : ListTileTrailing::none);
    // The switches are locked as well, so turning on the automatic backup cannot ask for a second
    // upload while one is running.
    for (QWidget* w : {static_cast<QWidget*>(m_autoBackupRow), static_cast<QWidget*>(m_backUpNow),
             static_cast<QWidget*>(m_autoSyncRow), static_cast<QWidget*>(m_syncNow)})
        w->setEnabled(!m_busy);
}

// Stores the choice and, when it was switched on, uploads at once rather than waiting for the next
// change to the library. The new value is shown before the write has finished.
QCoro::Task<> CloudBackupTiles::setAutoBackup(bool on)
{
    QPointer<CloudBackupTiles> self(this);
    m_autoBackup = on;
    refresh();
    co_await m_preferences.setBool(kAutoBackup, on);
    // The page may have been left during the write; then the upload is not started from here.
    if (on && isStillShown(QPointer<QWidget>(self.data())))
        co_await self->backUpNow();
}

// Does nothing when signed out or while another upload or sync runs. The upload time is stored in
// the preferences even if the widget has gone by then, as only the update of the label needs the
// widget.
QCoro::Task<> CloudBackupTiles::backUpNow()
{
    // Held by the coroutine, so the account object stays alive through the upload even after a
    // sign-out.
    const std::shared_ptr<AccountUser> user = m_auth.user();
    if (m_busy || !user)
        co_return;
    QPointer<CloudBackupTiles> self(this);
    // Taken as locals because they are used after the await, when the members of this widget may
    // no longer exist.
    Preferences& preferences = m_preferences;
    Clock& clock = m_clock;
    m_busy = true;
    refresh();
    std::optional<QString> failure;
    try {
        co_await CloudBackupService::instance().upload(user);
        // Taken after the upload has returned, so the stamp is the time of completion; a failed
        // upload leaves the previous stamp in place.
        const LocalDateTime now = clock.now();
        co_await preferences.setString(kLastUpload, now.toIsoString());
        if (self) {
            self->m_lastUpload = now;
            self->refresh();
        }
    } catch (const std::exception& e) {
        // Kept as text and shown after the try block, so success and failure share one message
        // call.
        failure = errorText(e);
    }
    showSettingsSnack(self, failure ? QStringLiteral("Backup failed: ") + *failure
                                    : QStringLiteral("Backed up to your account."));
    if (isStillShown(QPointer<QWidget>(self.data()))) {
        self->m_busy = false;
        self->refresh();
    }
}

// Runs the sync flow with the same entry test and busy flag as the upload. The flow gets a guarded
// pointer to this widget, since it may outlive it.
QCoro::Task<> CloudBackupTiles::syncNow()
{
    const std::shared_ptr<AccountUser> user = m_auth.user();
    if (m_busy || !user)
        co_return;
    QPointer<CloudBackupTiles> self(this);
    m_busy = true;
    refresh();
    std::optional<QString> failure;
    try {
        co_await m_sync.runCloudSyncFlow(QPointer<QWidget>(this), user);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // Only an exception is reported here; a flow that returns normally adds no message at this
    // point.
    if (failure)
        showSettingsSnack(self, QStringLiteral("Sync failed: ") + *failure);
    if (isStillShown(QPointer<QWidget>(self.data()))) {
        self->m_busy = false;
        self->refresh();
    }
}
