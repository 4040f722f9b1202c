/*
 * Decides what the cloud check should do about a snapshot, from values the caller has already
 * read; it reads no preferences and shows nothing itself. decideCloudSync runs its tests in a
 * fixed order and returns at the first that settles the outcome: ownership, an earlier offer,
 * newer local changes, then silent sync or a banner. The log lines gathered on the way travel back
 * in the decision.
 */
#include "features/settings/backup/cloud_sync_decision.h"

#include <QDateTime>
#include <QLocale>

bool localChangedAfter(const std::optional<QString>& lastLocalChangeAt, const LocalDateTime& snapshot)
{
    if (!lastLocalChangeAt)
        return false;
    const std::optional<LocalDateTime> changed = LocalDateTime::parse(*lastLocalChangeAt);
    // An unparsable stamp counts as no local change, and so does one equal to the snapshot's time.
    return changed && *changed > snapshot;
}

namespace {

bool isForeign(const CloudSyncInputs& in)
{
    // A device id settles ownership by itself; the upload times matter only for a snapshot without
    // one.
    if (in.info.deviceId)
        return *in.info.deviceId != in.ownDeviceId;
    const std::optional<LocalDateTime> lastUpload =
        in.lastUploadAt ? LocalDateTime::parse(*in.lastUploadAt) : std::nullopt;
    if (!lastUpload)
        return true;
    // With a last upload at 10:00:00, a snapshot of 10:02:00 is still our own and one of 10:02:01
    // is foreign.
    return in.info.uploadedAt > lastUpload->addSeconds(kOwnUploadSlackSeconds);
}

} // namespace

CloudSyncDecision decideCloudSync(const CloudSyncInputs& in, const std::function<bool()>& libraryProvablyEmpty)
{
    CloudSyncDecision d;
    const QString& device = in.info.device;
    if (!isForeign(in)) {
        d.outcome = CloudSyncOutcome::ownSnapshot;
        d.logLines << QStringLiteral("check: cloud snapshot is our own");
        return d;
    }
    if (in.promptedUploadAt && *in.promptedUploadAt == in.info.snapshotKey()) {
        d.outcome = CloudSyncOutcome::alreadyOffered;
        d.logLines << QStringLiteral("check: already offered this snapshot");
        return d;
    }
    d.localNewer = localChangedAfter(in.lastLocalChangeAt, in.info.uploadedAt);
    if (d.localNewer && in.syncedOnce) {
        d.outcome = CloudSyncOutcome::localWillPush;
        d.logLines << QStringLiteral("check: local is newer — auto-backup will push");
        return d;
    }
    // The callback runs only if this install never synced; an empty callback counts as a library
    // that is not empty.
    d.safe = in.syncedOnce || (libraryProvablyEmpty && libraryProvablyEmpty());
    if (d.localNewer) {
        d.outcome = CloudSyncOutcome::keepWhichBanner;
        d.logLines << QStringLiteral("offering standoff choice (cloud: %1)").arg(device);
        return d;
    }
    if (in.autoSync && in.allowSilent && d.safe) {
        d.outcome = CloudSyncOutcome::silentSync;
        d.logLines << QStringLiteral("auto-syncing: newer snapshot from %1").arg(device);
        return d;
    }
    // Only an unsafe snapshot gets here with both flags set, as the branch above has returned for
    // the others.
    if (in.autoSync && in.allowSilent)
        d.logLines << QStringLiteral(
            "silent sync held: this install never synced and has a library of its own — asking first");
    d.outcome = CloudSyncOutcome::syncBanner;
    d.logLines << QStringLiteral("offering sync: newer snapshot from %1").arg(device);
    return d;
}

QString formatShortStamp(const LocalDateTime& time)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(time.millisecondsSinceEpoch(), Qt::LocalTime);
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(local, QStringLiteral("d MMM, HH:mm"));
}
