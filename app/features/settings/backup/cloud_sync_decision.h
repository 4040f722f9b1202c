#pragma once

#include "core/local_date_time.h"
#include "services/cloud_backup/cloud_backup_info.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the cloud check found out about a snapshot, with the preferences it read.
struct CloudSyncInputs {
    CloudBackupInfo info;
    QString ownDeviceId;
    std::optional<QString> lastUploadAt{}; // cloud.lastUploadAt
    std::optional<QString> promptedUploadAt{}; // cloud.promptedUploadAt
    std::optional<QString> lastLocalChangeAt{}; // cloud.lastLocalChangeAt
    bool syncedOnce = false; // cloud.syncedOnce, absent = false
    bool autoSync = true; // cloud.autoSync, absent = true
    bool allowSilent = false; // nothing open over the root shell
};

enum class CloudSyncOutcome {
    ownSnapshot,
    alreadyOffered,
    localWillPush, // both changed, this install synced before: the automatic upload replaces the snapshot
    keepWhichBanner,
    silentSync,
    syncBanner,
};

struct CloudSyncDecision {
    CloudSyncOutcome outcome = CloudSyncOutcome::ownSnapshot;
    // Whether the library may be replaced without asking (this install synced, or its library is
    // provably empty); only meaningful for the banners and the silent sync.
    bool safe = false;
    bool localNewer = false;
    // The "cloud" log lines of the decision, in order.
    QStringList logLines{};
};

// A snapshot without a device id counts as this installation's own while it is at most this
// long after this installation's last upload.
inline constexpr qint64 kOwnUploadSlackSeconds = 120;

// Whether cloud.lastLocalChangeAt parses and is later than the snapshot.
bool localChangedAfter(const std::optional<QString>& lastLocalChangeAt, const LocalDateTime& snapshot);

// The decision of the cloud check for a snapshot that exists. libraryProvablyEmpty is asked only
// when the outcome may depend on it (this install never synced and the snapshot is foreign and
// not yet offered).
CloudSyncDecision decideCloudSync(const CloudSyncInputs& in, const std::function<bool()>& libraryProvablyEmpty);

// "d MMM, HH:mm" of the local time in US English ("5 Mar, 09:07").
QString formatShortStamp(const LocalDateTime& time);
