/*
 * Scans the dpkg status file line by line, collecting package, status and version until a blank
 * line ends the stanza and the three are judged together.
 */
#include "package_info.h"

#include <QFile>

QString installedVersion(const QString& statusFile, const QString& package)
{
    QFile file(statusFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray wanted = package.toUtf8();
    QByteArray name, status, version;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.isEmpty()) {
            // The leading space matters: "install ok installed" matches, "unknown ok
            // not-installed" does not.
            if (name == wanted && status.endsWith(" installed"))
                return QString::fromUtf8(version);
            name.clear();
            status.clear();
            version.clear();
        } else if (line.startsWith("Package: ")) {
            name = line.mid(9);
        } else if (line.startsWith("Status: ")) {
            status = line.mid(8);
        } else if (line.startsWith("Version: ")) {
            version = line.mid(9);
        }
    }
    // The last stanza may end without a blank line, so it is tested once more here.
    if (name == wanted && status.endsWith(" installed"))
        return QString::fromUtf8(version);
    return {};
}
