#pragma once

#include <QString>

// Who this build is: shown in the log's start line and feedback, compared by the update check.
namespace appinfo {

// The platform a user-facing text names; the one place that says which one this build runs on.
inline constexpr char kPlatform[] = "linux";
// The same platform as people read it (device labels of the cloud backup).
inline constexpr char kPlatformDisplayName[] = "Linux";
inline constexpr char kVersion[] = "1.2.3";
inline constexpr int kBuild = 57;

// "v1.2.3 (57)"
inline QString versionLabel()
{
    return QStringLiteral("v%1 (%2)").arg(QLatin1String(kVersion)).arg(kBuild);
}

} // namespace appinfo
