#pragma once

#include "core/local_date_time.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AuthController;
class CloudSync;
class Clock;
class ListTile;
class Preferences;
class SwitchRow;
struct AppRoutes;

// "just now", "5 min ago", "3 h ago", "1 day ago", "2 days ago": from then to now in whole units;
// a time in the future is "just now".
QString cloudAgoText(const LocalDateTime& then, const LocalDateTime& now);

// The cloud backup on the Backup page: signed out, one tile that opens the sign-in page; signed
// in, the automatic backup and sync switches and the "Back up now" and "Sync from cloud" actions,
// all disabled while one of the actions runs.
// Parts: "cloudTiles.signIn", "cloudTiles.autoBackup", "cloudTiles.backUpNow", "cloudTiles.autoSync",
// "cloudTiles.syncNow".
class CloudBackupTiles final : public QWidget
{
    Q_OBJECT
public:
    CloudBackupTiles(AuthController& auth, const AppRoutes& routes, CloudSync& sync, Preferences& preferences,
        Clock& clock, QWidget* parent = nullptr);

    bool busy() const { return m_busy; }

private:
    void rebuild();
    void refresh();
    QCoro::Task<> backUpNow();
    QCoro::Task<> syncNow();
    QCoro::Task<> setAutoBackup(bool on);

    AuthController& m_auth;
    const AppRoutes& m_routes;
    CloudSync& m_sync;
    Preferences& m_preferences;
    Clock& m_clock;
    bool m_autoBackup = true;
    bool m_autoSync = true;
    bool m_busy = false;
    std::optional<LocalDateTime> m_lastUpload;
    QWidget* m_content = nullptr;
    ListTile* m_signIn = nullptr;
    SwitchRow* m_autoBackupRow = nullptr;
    ListTile* m_backUpNow = nullptr;
    SwitchRow* m_autoSyncRow = nullptr;
    ListTile* m_syncNow = nullptr;
};
