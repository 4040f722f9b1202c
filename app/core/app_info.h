#pragma once

#include <QString>

// Who this build is: shown in the log's start line and feedback, compared by the update check.
namespace appinfo {

// The platform this build runs on: the one switch that picks a text naming a platform's own
// facilities (settings pages, dictation, sound settings). Text units take it as a parameter so a
// test can read both sides.
enum class Platform { windows, linuxDesktop };
#ifdef Q_OS_WIN
inline constexpr Platform kHostPlatform = Platform::windows;
// The platform a user-facing text names.
inline constexpr char kPlatform[] = "windows";
// The same platform as people read it (device labels of the cloud backup).
inline constexpr char kPlatformDisplayName[] = "Windows";
#else
inline constexpr Platform kHostPlatform = Platform::linuxDesktop;
inline constexpr char kPlatform[] = "linux";
inline constexpr char kPlatformDisplayName[] = "Linux";
#endif
inline constexpr char kVersion[] = "1.2.3";
inline constexpr int kBuild = 57;

// "v1.2.3 (57)"
inline QString versionLabel()
{
    return QStringLiteral("v%1 (%2)").arg(QLatin1String(kVersion)).arg(kBuild);
}

} // namespace appinfo
