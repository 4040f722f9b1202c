#pragma once

#include "core/local_date_time.h"

#include <QString>
#include <QStringList>

#include <optional>

// The detour of recordings whose target path is not plain ASCII: files "rec_<epoch ms>.wav" in
// the rec_tmp folder of the app's private temporary folder, moved onto their target at stop.
class RecorderDetour
{
public:
    RecorderDetour() = delete;

    static constexpr qint64 kSweepAgeSeconds = 604'800; // 7 days

    // Every UTF-16 unit below 128.
    static bool isAscii(const QString& path);
    // <appTempFolder()>/rec_tmp, created (mode 0700) when missing; nullopt when the temporary
    // folder is unusable, rec_tmp is not a folder of this user (a link, say) or its path is not ASCII.
    static std::optional<QString> folder();
    // A path rec_<ms>.wav in folder that names no file yet, from the given time's milliseconds on.
    static QString newFilePath(const QString& folder, const LocalDateTime& now);
    // One move: a rename, else a copy followed by removing the source (a failed removal is
    // ignored). Throws std::runtime_error when neither worked.
    static void move(const QString& from, const QString& to);
    // Removes the regular files directly in folder whose name starts with "rec_" and that were
    // last modified more than 7 days before start, except the paths in kept; links and folders
    // stay. Any error ends it quietly. Answers how many went.
    static int sweep(const QString& folder, const LocalDateTime& start, const QStringList& kept);
};
