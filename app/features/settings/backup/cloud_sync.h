#pragma once

#include "features/settings/backup/cloud_sync_decision.h"
#include "services/cloud_backup/cloud_backup_info.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AccountUser;
class CloudBackupService;
class LibraryReloader;
class NotesController;
class Preferences;
class SetlistController;

// At most 3 songs and at most 2 setlists (gigs and reusable ones together).
bool libraryIsEffectivelyEmpty(const NotesController& notes, const SetlistController& setlists);
// Both controllers have loaded and the library is effectively empty; a library still loading is
// never called empty.
bool libraryProvablyEmpty(const NotesController& notes, const SetlistController& setlists);

// Whether the cloud snapshot of another computer should replace this installation's library, and
// the flow that does it. context is the calling page: its navigator shows the dialog, its snack
// bar host the banners and snack bars, and "still shown" is judged on it. The app makes one.
class CloudSync
{
public:
    CloudSync(CloudBackupService& service, Preferences& preferences, NotesController& notes,
        SetlistController& setlists, LibraryReloader& reloader);

    // The cloud check: logs its decision under "cloud" and syncs silently or shows a banner.
    // Never throws.
    QCoro::Task<> maybeOfferCloudSync(QPointer<QWidget> context, std::shared_ptr<AccountUser> user, bool allowSilent);

    // Replaces the library with the cloud snapshot (after the confirmation unless
    // skipConfirmWhenSafe holds and this device has no newer changes) and reloads it. Answers
    // true when the library was replaced; false at once while another sync runs. Errors of the
    // fetch and the restore propagate.
    QCoro::Task<bool> runCloudSyncFlow(QPointer<QWidget> context, std::shared_ptr<AccountUser> user,
        std::optional<CloudBackupInfo> preFetched = std::nullopt, bool skipConfirmWhenSafe = false);

    bool libraryIsEffectivelyEmpty() const;
    bool libraryProvablyEmpty() const;
    bool syncRunning() const { return m_syncRunning; }

private:
    QCoro::Task<bool> runFlow(QPointer<QWidget> context, std::shared_ptr<AccountUser> user,
        std::optional<CloudBackupInfo> preFetched, bool skipConfirmWhenSafe);
    void showSyncBanner(QPointer<QWidget> context, std::shared_ptr<AccountUser> user, CloudBackupInfo info, bool safe);
    void showKeepWhichBanner(QPointer<QWidget> context, std::shared_ptr<AccountUser> user, CloudBackupInfo info);
    void notNow(const CloudBackupInfo& info);
    // The flow, started from a banner, unless the page has gone meanwhile.
    void startSyncFlow(
        QPointer<QWidget> context, std::shared_ptr<AccountUser> user, CloudBackupInfo info, bool skipConfirmWhenSafe);
    QCoro::Task<> keepThisDevice(QPointer<QWidget> context, std::shared_ptr<AccountUser> user, CloudBackupInfo info);

    CloudBackupService& m_service;
    Preferences& m_preferences;
    NotesController& m_notes;
    SetlistController& m_setlists;
    LibraryReloader& m_reloader;
    bool m_syncRunning = false;
};

// The confirmation before the library is replaced; true only for "Replace this device".
QCoro::Task<bool> confirmCloudSync(QWidget* context, CloudBackupInfo info, bool localNewer);
