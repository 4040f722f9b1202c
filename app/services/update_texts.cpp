#include "services/update_texts.h"

namespace updatetexts {

namespace {

bool onWindows(appinfo::Platform platform) { return platform == appinfo::Platform::windows; }

} // namespace

QString cardAdvice(appinfo::Platform platform)
{
    if (onWindows(platform))
        return QStringLiteral("Run the new installer over this one — your songs stay put.");
    return QStringLiteral("Extract the new archive over this one — your songs stay put.");
}

QString dialogAdvice(appinfo::Platform platform)
{
    if (onWindows(platform))
        return QStringLiteral("Download it from the website and run the installer over this version — your songs stay "
                              "put.");
    return QStringLiteral("Download it from the website and extract the archive over this version — your songs stay "
                          "put.");
}

QString downloadSteps(appinfo::Platform platform)
{
    if (onWindows(platform))
        return QStringLiteral("Download the zip, extract it and run melvarra.exe. Windows warns once because it's a "
                              "new app — click \"More info\", then \"Run anyway\".");
    return QStringLiteral("Download the archive, extract it and run melvarra.");
}

} // namespace updatetexts
