#pragma once

#include "core/local_date_time.h"

#include <QWidget>

#include <optional>

class AutoBackupTile;
class ListTile;
class SettingsScope;

// "N day(s) ago" of the last manual export: whole days from then to now.
QString lastExportText(const std::optional<LocalDateTime>& last, const LocalDateTime& now);

// The "Backup & sync" page: the backup to a file, the restore from one, the automatic backups,
// and the cloud backup of the account.
// Parts: "backup.export", "backup.restore", the tiles' own parts.
class BackupScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit BackupScreen(SettingsScope& scope, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    SettingsScope& m_scope;
    ListTile* m_export;
    AutoBackupTile* m_auto;
};
