#pragma once

#include "core/local_date_time.h"
#include "features/settings/auto_backup/left_out_files.h"
#include "features/settings/backup/restore_archive.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

class Clock;
class FileSelection;
class LibraryFileOps;
class LibraryReloader;
class Preferences;

// An archive without a store file at its top level.
class RestoreRefused : public std::runtime_error
{
public:
    RestoreRefused();
};

// The manual backup to a ZIP file and the restore from one. UI thread only; context is the page
// that started a flow: dialogs and snack bars show only while it is still shown, but a restore
// that got as far as the swap reloads the library through the reloader either way.
class LocalBackup
{
public:
    static constexpr const char* kLastExportKey = "backup.lastExport";

    // All references must outlive the object.
    LocalBackup(Preferences& preferences, std::shared_ptr<FileSelection> files, LibraryReloader& reloader,
                Clock& clock);

    // Packs the data folder into melvarra_backup_<yyyyMMdd_HHmmss>.zip in the app's temporary
    // folder and offers it in a save dialog; backup.lastExport is written only when a copy was
    // saved. One export runs at a time in the whole process. Files the archive left out are
    // logged and, once a copy is saved, named in the message in place of the plain "Saved to".
    QCoro::Task<> exportBackup(QWidget* context);
    // backup.lastExport parsed; nothing when absent or unparsable.
    std::optional<LocalDateTime> lastBackupExport() const;
    // Asks, lets the user pick an archive, unpacks it beside the data folder, checks its stores
    // and swaps it in for the library. Entries left out of the unpack are logged and named in
    // the closing message.
    QCoro::Task<> importBackup(QWidget* context);

    // Tests: the swap's file operations and the unpack limits.
    void setFileOpsForTest(std::shared_ptr<LibraryFileOps> ops);
    void setUnpackLimitsForTest(UnpackLimits limits) { m_limits = limits; }

private:
    // Answers the entries the unpack left out.
    QCoro::Task<LeftOutFiles> restoreFrom(QString archive);

    Preferences& m_preferences;
    std::shared_ptr<FileSelection> m_files;
    LibraryReloader& m_reloader;
    Clock& m_clock;
    std::shared_ptr<LibraryFileOps> m_ops;
    UnpackLimits m_limits;
};
