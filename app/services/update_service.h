#pragma once

#include "core/backend_options.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Clock;
class Preferences;
class UrlLauncher;

// Asks the product's web site for the newest build of this platform, decides whether to offer
// it, remembers a declined version and opens the download page. Nothing here throws; without a
// site address (options.siteUrl empty) there is no check and no page.
class UpdateService
{
public:
    static constexpr qint64 kDeadlineMs = 10000;
    static const QString kDeclinedVersionKey; // "update.declinedVersion"

    // preferences and clock must outlive the service.
    UpdateService(Preferences& preferences, DefaultFirebaseOptions options, Clock& clock,
        std::shared_ptr<UrlLauncher> launcher);

    // The version the site's version.json names for this platform; none on any failure.
    QCoro::Task<std::optional<QString>> latestWindowsVersion();
    // Whether version is newer than the running one, number by number ("1.2.10" > "1.2.3").
    static bool isNewer(const QString& version);
    // The newest version when it is newer and not declined (and logged under "update").
    QCoro::Task<std::optional<QString>> updateWorthAnnouncing();
    QCoro::Task<> decline(QString version);
    // Starts opening the site in the browser and answers at once; a failure is logged.
    void openDownloadPage();

private:
    Preferences& m_preferences;
    DefaultFirebaseOptions m_options;
    Clock& m_clock;
    std::shared_ptr<UrlLauncher> m_launcher;
};
