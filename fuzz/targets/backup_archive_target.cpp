// The backup restore's archive reader on arbitrary bytes: it unpacks or answers an error, writing
// nothing outside its staging folder. The limits are the restore's own, with a fixed free space.
#include "features/settings/backup/restore_archive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/backup.zip");
    const QString staging = dir.path() + QStringLiteral("/staging");
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    UnpackLimits limits;
    limits.freeBytes = qint64(2) << 30;
    const UnpackOutcome outcome = restoreArchiveToStaging(archive, staging, limits);
    // Nothing but the archive and the staging folder may appear beside them.
    const QStringList beside = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : beside)
        if (name != QLatin1String("backup.zip") && name != QLatin1String("staging"))
            std::abort();
    if (!outcome.ok() && QFileInfo::exists(staging))
        std::abort();
    QDir(staging).removeRecursively();
    return 0;
}
