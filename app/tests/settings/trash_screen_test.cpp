/*
 * Checks the trash page against a real store and real files: things are deleted through the
 * controllers or put straight into the store, then restored or removed by clicking numbered rows.
 * The page reads its entries in the background, so tests wait for them before they touch a row.
 * The manual clock stamps deletions and sets the days left, which makes the subtitles predictable.
 * Results are read back from the snack bar, the store, the controllers and the recordings folder,
 * because the page's own text would not prove that data moved.
 */
#include "settings_fixture.h"

#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/text_label.h"
#include "features/settings/trash_screen.h"
#include "build_tree.h"
#include "kit/ui/ui_theme.h"
#include "models/note.h"
#include "models/setlist.h"
#include "models/song.h"
#include "support/await.h"

#include <QDir>
#include <QFile>

namespace {

class TrashScreenTest : public SettingsTest
{
protected:
    // Returns once the entries have been read, so rows can be looked up at once. An empty trash
    // also counts as read: the optional then holds an empty list.
    TrashScreen* open()
    {
        auto* page = new TrashScreen(*world);
        push(page, QStringLiteral("trash"));
        settleUntil([page] { return page->entries().has_value(); });
        return page;
    }

    // A song with two recordings, deleted through the controller at the clock's time.
    std::shared_ptr<Note> deleteSongWithRecordings()
    {
        // The recordings must exist on disk before the deletion, or there would be no files to
        // move away and bring back.
        const QString dir = await(world->audio.folder());
        auto note = std::make_shared<Note>();
        note->title = QStringLiteral("Harbour Lights");
        for (const char* name : {"take1.m4a", "take2.m4a"}) {
            QFile f(dir + QStringLiteral("/") + QLatin1String(name));
            // An ASSERT can't be used in a function that returns a value, so a failed open is
            // reported and the helper carries on.
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("audio");
            AudioAttachment a;
            a.fileName = QLatin1String(name);
            // The file object ends with this pass of the loop, which flushes and closes the file
            // before the note is saved and deleted.
            note->attachments << a;
        }
        // Saved first, so that the deletion acts on a note the controller already holds.
        await(world->notesController.save(note));
        await(world->notesController.deleteNote(note));
        return note;
    }

    QString subtitle(int i) const { return part<TextLabel>(QStringLiteral("trash.subtitle.%1").arg(i))->text(); }
};

} // namespace

TEST_F(TrashScreenTest, AnEmptyTrashSaysSo)
{
    open();
    EXPECT_EQ(part<TextLabel>(QStringLiteral("trash.empty"))->text(), QStringLiteral("Nothing in the trash"));
    saveReview(QStringLiteral("settings-trash-empty-classic-light"));
}

TEST_F(TrashScreenTest, DaysLeftCountDownFromThirty)
{
    const LocalDateTime now = world->manualClock.now();
    const auto ago = [&](qint64 s) { return LocalDateTime::fromMillisecondsSinceEpoch(now.millisecondsSinceEpoch() - s * 1000); };
    // Each pair gives an age in seconds and the whole days left of 30. Ten minutes already bring
    // it down to 29, and 29 days and 1 hour leave 23 hours, so 0. The ends are limited: 40 days
    // give 0, not minus 10, and a deletion time three days in the future gives 30, not 33.
    const struct {
        qint64 secondsAgo;
        int days;
    } cases[] = {{0, 30}, {600, 29}, {29 * 86400 + 3600, 0}, {40 * 86400, 0}, {-86400 * 3, 30}};
    for (const auto& c : cases)
        EXPECT_EQ(trashDaysLeft(ago(c.secondsAgo), now), c.days) << c.secondsAgo;
    // Just the number one takes the singular; zero reads as a plural.
    EXPECT_EQ(dayCountText(1), QStringLiteral("1 day"));
    EXPECT_EQ(dayCountText(0), QStringLiteral("0 days"));
}

TEST_F(TrashScreenTest, ARestoredSongComesBackWithItsRecordings)
{
    const auto note = deleteSongWithRecordings();
    const QString recordings = await(world->audio.folder());
    // Shows that the deletion really took the file away, so finding it again further down is the
    // work of the restore.
    EXPECT_FALSE(QFile::exists(recordings + QStringLiteral("/take1.m4a")));
    open();
    EXPECT_EQ(subtitle(0), QStringLiteral("Song · gone for good in 30 days"));
    saveReview(QStringLiteral("settings-trash-filled-classic-light"));
    click(QStringLiteral("trash.restore.0"));
    settleUntil([&] { return snackText() == QStringLiteral("“Harbour Lights” restored."); });
    // The snack bar may report the restore before the notes file has been written, so pending
    // writes are finished before the file is read.
    await(world->notesController.settleWrites());
    QFile notes(world->dataDir + QStringLiteral("/notes.json"));
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    // Finding the id in the raw bytes is enough to show that the note was stored, without
    // depending on the file's layout.
    EXPECT_TRUE(notes.readAll().contains(note->id.toUtf8()));
    EXPECT_TRUE(QFile::exists(recordings + QStringLiteral("/take1.m4a")));
    EXPECT_TRUE(QFile::exists(recordings + QStringLiteral("/take2.m4a")));
    // The page has to drop the restored row by itself; nothing reopens it here.
    settleUntil([&] { return window.findChild<QWidget*>(QStringLiteral("trash.empty")) != nullptr; });
}

TEST_F(TrashScreenTest, AnUnknownTypeFailsAndStays)
{
    await(world->trashStore.put(Json::object({{"id", "q"}}), QStringLiteral("q"), QStringLiteral("Odd"), QStringLiteral("x")));
    open();
    // A type the page does not know gets the general label "Item" instead of stopping the list
    // from showing.
    EXPECT_EQ(subtitle(0), QStringLiteral("Item · gone for good in 30 days"));
    click(QStringLiteral("trash.restore.0"));
    settleUntil([&] { return snackText().startsWith(QStringLiteral("Restore failed: ")); });
    EXPECT_TRUE(snackText().contains(QStringLiteral("unknown type x")));
    // A failed restore must leave the entry in place, or its data would be lost.
    EXPECT_EQ(await(world->trashStore.list()).size(), 1);
}

TEST_F(TrashScreenTest, DeletingForeverAsksFirst)
{
    deleteSongWithRecordings();
    open();
    // The first round cancels and must change nothing; the second confirms. This order lets one
    // entry serve both answers.
    click(QStringLiteral("trash.delete.0"));
    click(QStringLiteral("trashDeleteDialog.cancel"));
    EXPECT_EQ(await(world->trashStore.list()).size(), 1);
    click(QStringLiteral("trash.delete.0"));
    click(QStringLiteral("trashDeleteDialog.confirm"));
    settleUntil([&] { return window.findChild<QWidget*>(QStringLiteral("trash.empty")) != nullptr; });
    EXPECT_TRUE(await(world->trashStore.list()).isEmpty());
    // The two recordings must go along with the entry, otherwise they would stay on disk with
    // nothing pointing to them.
    EXPECT_TRUE(QDir(world->trashStore.trashRecordingsDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(TrashScreenTest, AProgressRingShowsUntilTheTrashIsRead)
{
    // A trash of a few thousand entries keeps the worker reading for far longer than the page
    // takes to show its first state.
    const QString dir = world->trashStore.trashDir();
    // The files are written directly, not through the store, so the folder has to be made here.
    QDir().mkpath(dir);
    for (int i = 0; i < 4000; ++i) {
        QFile f(dir + QStringLiteral("/n%1.json").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A single value fills both places marked %1, so file n7 holds the id n7 and the title
        // "Song 7".
        f.write(QStringLiteral(R"({"entityId":"n%1","type":"note","title":"Song %1","deletedAt":"2026-12-19T12:00:00.000","data":{}})")
                    .arg(i)
                    .toUtf8());
    }
    auto* page = new TrashScreen(*world);
    // Pushed by hand because open() waits until the entries are there, and this test needs the
    // state before that.
    navigator->pushRoute(new Route(RouteKind::page, page, QStringLiteral("trash")));
    // Ends the test if the read has already finished, since there would be no ring left to look
    // at.
    ASSERT_FALSE(page->entries().has_value());
    EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("trash.progress")), nullptr);
    // Grabbed at once: a settle could let the read finish first.
    const QString folder = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/settings-trash-loading-classic-light.png")));
    // Switched directly on the shared theme object with no wait in between, so the ring is still
    // there for the dark picture.
    UiTheme::instance().setTheme(world->theme.darkTheme());
    EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/settings-trash-loading-classic-dark.png")));
    // The theme object is shared by the whole process, so the light theme is put back for whatever
    // runs next.
    UiTheme::instance().setTheme(world->theme.lightTheme());
    // Lets the background read finish before the test ends and its world goes away.
    settleUntil([page] { return page->entries().has_value(); });
}

TEST_F(TrashScreenTest, ALiveSongComesBackIntoTheSetlistsThatStillExist)
{
    auto& setlists = world->setlistController;
    const auto kept = await(setlists.createSetlist(QStringLiteral("Friday")));
    const auto gone = await(setlists.createSetlist(QStringLiteral("Saturday")));
    auto song = std::make_shared<Song>();
    song->title = QStringLiteral("Northern Line");
    await(setlists.saveSong(song));
    // Puts a note row ahead of the song, so the song's place in this setlist is not simply the
    // first.
    await(setlists.addNoteToSetlist(kept, QStringLiteral("Tune up")));
    await(setlists.addSongToSetlist(kept, song->id));
    await(setlists.addSongToSetlist(gone, song->id));
    // The song goes before the second setlist, so it belongs to both when its record is made. By
    // the time it is restored, one of the two is gone.
    await(setlists.deleteSong(song));
    await(setlists.deleteSetlist(gone));
    // Only the song is restored here; the setlist stays in the trash.
    open();
    // Two things were deleted, the song and a setlist, so the row is found by its title and no
    // order is assumed. The -1 makes a missing title end the test at the assertion.
    int songRow = -1;
    for (int i = 0; i < 2; ++i)
        if (part<TextLabel>(QStringLiteral("trash.title.%1").arg(i))->text() == QStringLiteral("Northern Line"))
            songRow = i;
    ASSERT_GE(songRow, 0);
    EXPECT_TRUE(part<TextLabel>(QStringLiteral("trash.subtitle.%1").arg(songRow))->text().startsWith(QStringLiteral("Live song · ")));
    click(QStringLiteral("trash.restore.%1").arg(songRow));
    settleUntil([&] { return snackText() == QStringLiteral("“Northern Line” restored."); });
    // Counts the song's rows in one setlist, each match adding 1. A setlist that no longer exists
    // gives 0.
    const auto rowsOf = [&](const QString& setlistId) {
        int n = 0;
        for (const auto& s : setlists.setlists())
            if (s->id == setlistId)
                for (const SetlistItem& item : s->items)
                    n += item.songId == song->id;
        return n;
    };
    EXPECT_EQ(rowsOf(kept->id), 1);
    EXPECT_EQ(rowsOf(gone->id), 0);
    EXPECT_EQ(setlists.songs().size(), 1);

    // A second restore of the same record does not double it or its row.
    TrashEntry again;
    again.entityId = song->id;
    again.type = QStringLiteral("song");
    again.title = song->title;
    again.data = song->toJson();
    // The stored index 9 lies beyond the end of a setlist with two rows, so the restore also has
    // to cope with a position that doesn't exist.
    again.extra = Json::parse(R"({"memberships":[{"setlistId":")" + kept->id.toStdString() + R"(","index":9}]})");
    await(world->trashStore.put(again.data, again.entityId, again.title, again.type, {}, again.extra));
    settleUntil([&] { return true; });
    navigator->pop();
    // A new page reads the trash again and so sees the record just put there.
    open();
    for (int i = 0; i < 2; ++i)
        if (auto* t = window.findChild<TextLabel*>(QStringLiteral("trash.title.%1").arg(i)); t && t->text() == song->title)
            songRow = i;
    click(QStringLiteral("trash.restore.%1").arg(songRow));
    settleUntil([&] { return snackText() == QStringLiteral("“Northern Line” restored."); });
    // The song is already live, so this restore must reuse it and its setlist row: still one song
    // and one row.
    EXPECT_EQ(setlists.songs().size(), 1);
    EXPECT_EQ(rowsOf(kept->id), 1);
}
