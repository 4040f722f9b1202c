#pragma once

#include "core/local_date_time.h"

#include <QString>

#include <stdexcept>

// The app's temporary folder could not be made or is not safe to use.
class TempFolderError : public std::runtime_error
{
public:
    TempFolderError(const QString& path, const QString& reason);
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// The one temporary folder of the whole app: <GenericCacheLocation>/melvarra/tmp, private to the
// user. Created on demand with mode 0700 (an existing one is narrowed to 0700); refused with
// TempFolderError when it is a symlink, not a folder, or owned by someone else. Every temporary
// file of the app (mixes, stems, exports, probes, backups being built, the recorder's rec_tmp
// detour) lives here, so a sweep of one folder finds them all.
QString appTempFolder();

// Removes the regular files directly inside folder whose modification time is before cutoff;
// links, folders and anything else are left alone and never followed. Answers how many went.
// Meant for sweeps of appTempFolder() or one of its subfolders.
int removeStaleTempFiles(const QString& folder, const LocalDateTime& cutoff);
