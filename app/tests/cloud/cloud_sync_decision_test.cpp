#include "features/settings/backup/cloud_sync_decision.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// 2026-03-05T09:07:00Z
const LocalDateTime kSnapshot = LocalDateTime::fromMicrosecondsSinceEpoch(1772701620000000);

QString iso(qint64 secondsFromSnapshot) { return kSnapshot.addSeconds(secondsFromSnapshot).toIsoString(); }

CloudSyncInputs foreignSnapshot()
{
    CloudSyncInputs in;
    in.info.uploadedAt = kSnapshot;
    in.info.device = QStringLiteral("Windows (hostB)");
    in.info.deviceId = QStringLiteral("other");
    in.ownDeviceId = QStringLiteral("mine");
    return in;
}

TEST(CloudSyncDecision, TheSevenRowsOfTheTable)
{
    struct Row {
        const char* name;
        bool localNewer, syncedOnce, autoSync, allowSilent, provablyEmpty;
        CloudSyncOutcome outcome;
        bool emptinessAsked;
        QStringList log;
    };
    const QString device = QStringLiteral("Windows (hostB)");
    const std::vector<Row> rows{
        {"both changed, synced before", true, true, true, true, true, CloudSyncOutcome::localWillPush, false,
            {QStringLiteral("check: local is newer — auto-backup will push")}},
        {"both changed, never synced", true, false, true, true, true, CloudSyncOutcome::keepWhichBanner, true,
            {QStringLiteral("offering standoff choice (cloud: Windows (hostB))")}},
        {"synced before", false, true, true, true, false, CloudSyncOutcome::silentSync, false,
            {QStringLiteral("auto-syncing: newer snapshot from Windows (hostB)")}},
        {"fresh and empty", false, false, true, true, true, CloudSyncOutcome::silentSync, true,
            {QStringLiteral("auto-syncing: newer snapshot from Windows (hostB)")}},
        {"fresh with a library", false, false, true, true, false, CloudSyncOutcome::syncBanner, true,
            {QStringLiteral("silent sync held: this install never synced and has a library of its own — asking first"),
                QStringLiteral("offering sync: newer snapshot from Windows (hostB)")}},
        {"automatic sync off", false, true, false, true, true, CloudSyncOutcome::syncBanner, false,
            {QStringLiteral("offering sync: newer snapshot from Windows (hostB)")}},
        {"a page is open", false, false, true, false, true, CloudSyncOutcome::syncBanner, true,
            {QStringLiteral("offering sync: newer snapshot from Windows (hostB)")}},
    };
    for (const Row& row : rows) {
        CloudSyncInputs in = foreignSnapshot();
        in.lastLocalChangeAt = iso(row.localNewer ? 60 : -60);
        in.syncedOnce = row.syncedOnce;
        in.autoSync = row.autoSync;
        in.allowSilent = row.allowSilent;
        bool asked = false;
        const CloudSyncDecision d = decideCloudSync(in, [&]() {
            asked = true;
            return row.provablyEmpty;
        });
        EXPECT_EQ(d.outcome, row.outcome) << row.name;
        EXPECT_EQ(asked, row.emptinessAsked) << row.name;
        EXPECT_EQ(d.logLines, row.log) << row.name;
        if (row.outcome == CloudSyncOutcome::syncBanner) {
            EXPECT_EQ(d.safe, row.syncedOnce || row.provablyEmpty) << row.name;
        }
    }
}

TEST(CloudSyncDecision, WhoseSnapshotItIs)
{
    struct Case {
        const char* name;
        std::optional<QString> snapshotDevice;
        std::optional<QString> lastUploadAt;
        bool foreign;
    };
    const std::vector<Case> cases{
        {"same device id, whatever its time", QStringLiteral("mine"), iso(-100000), false},
        {"no id, 100 s after our upload", std::nullopt, iso(-100), false},
        {"no id, 120 s after our upload", std::nullopt, iso(-120), false},
        {"no id, 130 s after our upload", std::nullopt, iso(-130), true},
        {"no id, never uploaded", std::nullopt, std::nullopt, true},
        {"no id, unparsable upload time", std::nullopt, QStringLiteral("soon"), true},
    };
    for (const Case& c : cases) {
        CloudSyncInputs in = foreignSnapshot();
        in.info.deviceId = c.snapshotDevice;
        in.lastUploadAt = c.lastUploadAt;
        in.allowSilent = true;
        const CloudSyncDecision d = decideCloudSync(in, []() { return true; });
        EXPECT_EQ(d.outcome != CloudSyncOutcome::ownSnapshot, c.foreign) << c.name;
        if (!c.foreign) {
            EXPECT_EQ(d.logLines, QStringList{QStringLiteral("check: cloud snapshot is our own")}) << c.name;
        }
    }
}

TEST(CloudSyncDecision, AnOfferedSnapshotIsNotOfferedAgainButANewerOneIs)
{
    CloudSyncInputs in = foreignSnapshot();
    in.promptedUploadAt = kSnapshot.toIsoString();
    CloudSyncDecision d = decideCloudSync(in, []() { return false; });
    EXPECT_EQ(d.outcome, CloudSyncOutcome::alreadyOffered);
    EXPECT_EQ(d.logLines, QStringList{QStringLiteral("check: already offered this snapshot")});

    in.info.uploadedAt = kSnapshot.addSeconds(1);
    d = decideCloudSync(in, []() { return false; });
    EXPECT_EQ(d.outcome, CloudSyncOutcome::syncBanner);
}

TEST(CloudSyncDecision, ALocalChangeCountsOnlyWhenItParsesAndIsLater)
{
    const std::vector<std::pair<std::optional<QString>, bool>> cases{{std::nullopt, false}, {QStringLiteral("x"), false},
        {iso(0), false}, {iso(-1), false}, {iso(1), true}};
    for (const auto& [text, newer] : cases)
        EXPECT_EQ(localChangedAfter(text, kSnapshot), newer) << text.value_or(QStringLiteral("(none)")).toStdString();
}

TEST(CloudSyncDecision, ShortStampsAreUsEnglishInLocalTime)
{
    const QByteArray old = qgetenv("TZ");
    qputenv("TZ", "UTC");
    tzset();
    EXPECT_EQ(formatShortStamp(kSnapshot), QStringLiteral("5 Mar, 09:07"));
    EXPECT_EQ(formatShortStamp(kSnapshot.addSeconds(14 * 3600 + 52 * 60 + 59)), QStringLiteral("5 Mar, 23:59"));
    qputenv("TZ", "Europe/Berlin");
    tzset();
    EXPECT_EQ(formatShortStamp(kSnapshot), QStringLiteral("5 Mar, 10:07"));
    qputenv("TZ", old);
    tzset();
}

} // namespace
