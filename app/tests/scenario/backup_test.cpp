// A backup written to a zip the user names, a song deleted, and the backup restored: the song is
// back.
#include "scenario/scenario_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

const QString kTitle = QStringLiteral("Harbour Lights");
// Two lines, so that the line break and the chord brackets must also survive the typing, the
// backup and the restore.
const QString kLyrics = QStringLiteral("[G]Down by the [C]harbour\n[D]lights are low");

using BackupScenario = ScenarioTest;

TEST_F(BackupScenario, ADeletedSongComesBackFromTheBackup)
{
    // A failed ASSERT inside a helper returns from that helper alone; the wrapper is what stops
    // the test here.
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(passTour());
    ASSERT_NO_FATAL_FAILURE(writeSong(kTitle, kLyrics));
    ASSERT_NO_FATAL_FAILURE(goHome());

    // Back up, naming the zip in the save dialog.
    const QString zip = home() + QStringLiteral("/saved/backup.zip");
    // The folder has to exist before the dialog is asked to save into it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(zip).absolutePath()));
    ASSERT_TRUE(click(QStringLiteral("home.settings")));
    ASSERT_TRUE(click(QStringLiteral("settings.row.backup")));
    ASSERT_TRUE(click(QStringLiteral("backup.export")));
    ASSERT_NO_FATAL_FAILURE(chooseFile(zip));
    // A file that does not exist has size 0, so this covers both its appearing and its first
    // bytes.
    ASSERT_TRUE(waitUntil(QStringLiteral("the backup zip written"), [&]() { return QFileInfo(zip).size() > 0; }));
    QProcess list;
    list.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
    ASSERT_TRUE(list.waitForFinished(kDeadlineMs));
    // unzip prints one name per line; comparing whole lines means a notes.json inside a subfolder
    // would not match.
    EXPECT_TRUE(QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n')).contains(QStringLiteral("notes.json")));

    // Delete the song from its editor's menu.
    ASSERT_NO_FATAL_FAILURE(goHome());
    ASSERT_TRUE(key(QStringLiteral("ctrl+k")));
    ASSERT_TRUE(waitForFocus(QStringLiteral("globalSearch.field")));
    ASSERT_TRUE(type(QStringLiteral("harbour")));
    ASSERT_TRUE(clickItem(QStringLiteral("globalSearch.results"), kTitle));
    ASSERT_TRUE(click(QStringLiteral("songEditor.more")));
    ASSERT_TRUE(click(QStringLiteral("popupMenu.item.delete")));
    ASSERT_TRUE(click(QStringLiteral("deleteSongDialog.delete")));
    // The restore must start from a store without the song, or the last wait could be met by the
    // entry that was there before.
    ASSERT_TRUE(waitUntil(QStringLiteral("the song gone from notes.json"), [this]() {
        return !storeEntry(QStringLiteral("notes.json"), QStringLiteral("title"), kTitle);
    }));

    // Restore, picking the zip in the open dialog.
    ASSERT_NO_FATAL_FAILURE(goHome());
    ASSERT_TRUE(click(QStringLiteral("home.settings")));
    ASSERT_TRUE(click(QStringLiteral("settings.row.backup")));
    ASSERT_TRUE(click(QStringLiteral("backup.restore")));
    ASSERT_TRUE(click(QStringLiteral("restoreDialog.restore")));
    ASSERT_NO_FATAL_FAILURE(chooseFile(zip));
    // The lyrics are compared too, so an entry with the right title but lost text does not pass.
    ASSERT_TRUE(waitUntil(QStringLiteral("the song back in notes.json"), [this]() {
        const std::optional<QJsonObject> song = storeEntry(QStringLiteral("notes.json"), QStringLiteral("title"), kTitle);
        return song && song->value(QStringLiteral("lyrics")).toString() == kLyrics;
    }));
}

} // namespace
