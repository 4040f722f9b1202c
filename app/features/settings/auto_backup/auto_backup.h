#pragma once

#include "core/local_date_time.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

class Preferences;

// An attempt stopped because the library is over the size cap; what() is the text stored in
// backup.auto.problem.
class AutoBackupSkipped : public std::runtime_error
{
public:
    explicit AutoBackupSkipped(const QString& text);
};

namespace autobackup {
inline constexpr qint64 kSizeCap = 209715200; // 200 MiB
inline constexpr int kKept = 3;
inline constexpr const char* kEnabled = "backup.auto.enabled";
inline constexpr const char* kIntervalDays = "backup.auto.intervalDays";
inline constexpr const char* kLastAt = "backup.auto.lastAt";
inline constexpr const char* kLastAttemptAt = "backup.auto.lastAttemptAt";
inline constexpr const char* kProblem = "backup.auto.problem";
inline constexpr const char* kWhere = "backup.auto.where";
} // namespace autobackup

// Makes an automatic backup when one is due (or at once when forced), unless they are switched
// off. Answers whether one was made; never fails. Process-wide, one run at a time: a call while a
// run is going starts nothing and answers that run's result.
QCoro::Task<bool> runAutoBackupIfDue(Preferences& prefs, bool force = false);

// Packs the data folder into melvarra_auto_<yyyyMMdd_HHmm>.zip in the backups folder and keeps
// the three newest; answers its path. Files the archive had to leave out are logged and stored as
// the problem. Fails with AutoBackupSkipped over the size cap (the text stored as the problem) and
// with the writer's error otherwise.
QCoro::Task<QString> createAutoBackup(Preferences& prefs);

// backup.auto.lastAt parsed; nothing when absent or unparsable.
std::optional<LocalDateTime> lastAutoBackup(const Preferences& prefs);

// The text stored for a failed attempt whose error reads errorText.
QString autoBackupFailureText(const QString& errorText);

// Moves file to name inside backupDir when it lies elsewhere, deletes all but the three newest
// automatic backups there and every leftover of an interrupted write; answers the backup's path.
QCoro::Task<QString> parkPrivate(QString file, QString name, QString backupDir);

// The summed length of the regular files below folder (links not followed); 0 when it is missing.
QCoro::Task<qint64> libraryBytes(QString folder);
