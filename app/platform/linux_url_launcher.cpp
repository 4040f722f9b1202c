/*
 * Hands a URL to the desktop and turns its refusal into an exception naming the URL's scheme.
 */
#include "platform/linux_url_launcher.h"

#include <QDesktopServices>

#include <stdexcept>

QCoro::Task<> LinuxUrlLauncher::openUrl(QUrl url)
{
    if (!QDesktopServices::openUrl(url))
        throw std::runtime_error(
            QStringLiteral("no application opens %1 addresses").arg(url.scheme()).toStdString());
    co_return;
}
