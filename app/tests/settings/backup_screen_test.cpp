/*
 * Checks how backup ages are worded and how the backup screen follows the stored preferences. The
 * two plain tests pass a fixed clock to the text functions, so their results do not depend on the
 * day they run. The fixture tests write preferences before they build the screen or tile, then
 * find widgets by object name and compare what they show. The last test starts a run from the
 * switch and waits until the preferences and the row both report it.
 */
#include "settings_fixture.h"

#include "core/backend_options.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/switch_row.h"
#include "kit/ui/text_label.h"
#include "features/settings/auto_backup/auto_backup.h"
#include "features/settings/auto_backup_tile.h"
#include "features/settings/backup_screen.h"
#include "features/settings/cloud_backup_tiles.h"
#include "support/await.h"

#include <QTest>

namespace {

class BackupScreenTest : public SettingsTest
{
protected:
    void open() { push(new BackupScreen(*world), QStringLiteral("backup")); }
    // Looks the row up on each call because the tile rebuilds it; a pointer kept from earlier
    // could be the old row.
    QString autoSubtitle() const { return part<SwitchRow>(QStringLiteral("autoBackup.switch"))->subtitle(); }
};

LocalDateTime hoursBefore(const LocalDateTime& t, qint64 hours)
{
    // Subtracts elapsed milliseconds and leaves the clock fields alone, so 49 hours is exactly
    // 176,400,000 ms.
    return LocalDateTime::fromMillisecondsSinceEpoch(t.millisecondsSinceEpoch() - hours * 3600 * 1000);
}

} // namespace

TEST(CloudAgo, WholeUnitsSinceTheLastUpload)
{
    const LocalDateTime now = *LocalDateTime::fromFields({.year = 2026, .month = 12, .day = 20, .hour = 12});
    const auto before = [&](qint64 s) { return LocalDateTime::fromMillisecondsSinceEpoch(now.millisecondsSinceEpoch() - s * 1000); };
    // Each unit is rounded down: 90 s is 1 min and 25 h is 1 day. 59 * 60 is 3,540 s and still
    // reads in minutes, while 3,600 s moves to hours. An upload 300 s in the future, as after a
    // clock change, reads as just now and not as a negative age.
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {{-300, "just now"}, {30, "just now"}, {90, "1 min ago"}, {59 * 60, "59 min ago"}, {3600, "1 h ago"},
        {25 * 3600, "1 day ago"}, {49 * 3600, "2 days ago"}};
    for (const auto& c : cases)
        EXPECT_EQ(cloudAgoText(before(c.seconds), now), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(LastExport, WholeDaysSinceTheExport)
{
    const LocalDateTime now = *LocalDateTime::fromFields({.year = 2026, .month = 12, .day = 20, .hour = 12});
    EXPECT_EQ(lastExportText(std::nullopt, now), QStringLiteral("never exported yet"));
    // 23 h has not filled a day and gives 0, 24 h gives exactly 1, and 49 h gives 2 with the odd
    // hour dropped. Only 1 takes the singular "day".
    const struct {
        qint64 hours;
        const char* text;
    } cases[] = {{24, "last export 1 day ago"}, {23, "last export 0 days ago"}, {49, "last export 2 days ago"}};
    for (const auto& c : cases)
        EXPECT_EQ(lastExportText(hoursBefore(now, c.hours), now), QString::fromUtf8(c.text)) << c.hours;
}

TEST_F(BackupScreenTest, TheAutomaticBackupTileTellsWhenAndWhere)
{
    // The cloud tile shows only in a build given an account service.
    await(world->prefs.setString(DefaultFirebaseOptions::kApiKey, QStringLiteral("test-key")));
    open();
    EXPECT_EQ(autoSubtitle(), QStringLiteral("Full copy incl. recordings, newest 3 kept in Documents/melvarra_backups"));
    EXPECT_TRUE(part<ListTile>(QStringLiteral("backup.export"))->subtitle().endsWith(QStringLiteral("never exported yet")));
    EXPECT_EQ(part<ListTile>(QStringLiteral("cloudTiles.signIn"))->title(), QStringLiteral("Cloud backup"));
    saveReview(QStringLiteral("settings-backup-signedout-classic-light"));
}

TEST_F(BackupScreenTest, ALastBackupAndAProblemShowWhileOnAndIdle)
{
    await(world->prefs.setString(QLatin1String(autobackup::kLastAt), QStringLiteral("2026-03-05T09:07:00.000")));
    await(world->prefs.setString(QLatin1String(autobackup::kProblem), QStringLiteral("The disk is full.")));
    open();
    EXPECT_EQ(autoSubtitle(), QStringLiteral("Last backup 5 Mar, 09:07 — newest 3 kept in Documents/melvarra_backups"));
    EXPECT_EQ(part<TextLabel>(QStringLiteral("autoBackup.problem.text"))->text(), QStringLiteral("The disk is full."));
    saveReview(QStringLiteral("settings-backup-autoproblem-classic-light"));
    click(QStringLiteral("autoBackup.switch"));
    EXPECT_EQ(world->prefs.getBool(QLatin1String(autobackup::kEnabled)), false);
    // findChild also finds hidden widgets, so null here means the row was removed and not merely
    // hidden.
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("autoBackup.problem")), nullptr);
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("autoBackup.frequency")), nullptr);
}

TEST_F(BackupScreenTest, TheFrequencyFollowsTheStoredInterval)
{
    // Only 1 day selects the first choice. 3 days matches neither 1 nor 7 and still has to land on
    // the second.
    const struct {
        qint64 days;
        bool daily;
    } cases[] = {{1, true}, {7, false}, {3, false}};
    for (const auto& c : cases) {
        await(world->prefs.setInt(QLatin1String(autobackup::kIntervalDays), c.days));
        // A new tile in each turn reads the interval just stored, and it is destroyed before the
        // next value is written.
        AutoBackupTile tile(world->prefs);
        auto* choice = tile.findChild<SegmentedControl*>(QStringLiteral("autoBackup.frequency"));
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->selectedIndex(), c.daily ? 0 : 1) << c.days;
    }
}

TEST_F(BackupScreenTest, SwitchingOnMakesABackupAtOnce)
{
    // Backups start off so that the click is a change from off to on, which is what starts a run.
    await(world->prefs.setBool(QLatin1String(autobackup::kEnabled), false));
    open();
    // No events in between: the archive is written on a worker, and the check must see the run
    // before it can end. The rebuilt row is the newest; the old one waits to be deleted.
    const auto shownRow = [this] {
        const QList<SwitchRow*> rows = window.findChildren<SwitchRow*>(QStringLiteral("autoBackup.switch"));
        return rows.isEmpty() ? nullptr : rows.last();
    };
    QTest::mouseClick(shownRow(), Qt::LeftButton);
    ASSERT_NE(shownRow(), nullptr);
    EXPECT_EQ(shownRow()->subtitle(), QStringLiteral("Backing up now…"));
    EXPECT_FALSE(shownRow()->isEnabled());
    // The stored time and the row's text need not change in the same turn of the event loop, so
    // each gets its own wait.
    settleUntil([&] { return lastAutoBackup(world->prefs).has_value(); });
    settleUntil([&] { return autoSubtitle().startsWith(QStringLiteral("Last backup ")); });
    EXPECT_TRUE(part<SwitchRow>(QStringLiteral("autoBackup.switch"))->isEnabled());
}
