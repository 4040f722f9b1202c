#include "data/app_dirs.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString documentsFolder(const QString& name)
{
    const QString path =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/') + name;
    // A folder that cannot be made shows up as an error of the first write into it.
    QDir().mkpath(path);
    return path;
}

} // namespace

QString appDataDir() { return documentsFolder(QStringLiteral("melvarra")); }

QString appBackupDir() { return documentsFolder(QStringLiteral("melvarra_backups")); }
