/*
 * Checks what loading does to the library and the gigs, and when the controller may write. A load
 * reads songs and then setlists, repairs both, merges in changes made before the first successful
 * load, and saves a store only if something in it changed. While the last load has failed, saves
 * are refused, so that files which could not be read are not overwritten. Most tests use the
 * scripted in-memory stores; the last two use the JSON repositories to see the bytes on disk and
 * the order of overlapping writes.
 */
#include "setlist_controller_fixture.h"

#include "core/app_log.h"
#include "data/repositories.h"
#include "data/worker_latch.h"

using namespace setlisttest;

namespace {

// Keeps the application log in the test's own data folder, so that tests can read back what a load
// reported.
class SetlistLoad : public SetlistTest
{
protected:
    void SetUp() override
    {
        // The log is shared by the whole process. It is reset before init and again after the
        // test, so that no test writes to another's log.
        AppLog::resetForTest();
        AppLog::init(data());
    }
    void TearDown() override { AppLog::resetForTest(); }

    // Without a log path this reads an empty path and so gives an empty text.
    QString logText() const { return QString::fromUtf8(readFile(AppLog::logPath().value_or(QString()))); }

    static QStringList lyricsOf(const QList<Song>& songs)
    {
        QStringList out;
        for (const Song& s : songs)
            out.append(s.lyrics);
        return out;
    }
    static QStringList rowsOfAll(const QList<Setlist>& setlists)
    {
        QStringList out;
        for (const Setlist& s : setlists)
            out.append(rowsOf(s));
        return out;
    }
    static QString reasonOf(const std::exception& e) { return QString::fromUtf8(e.what()); }
};

// Every case runs a load and then a second one. The first may save each store once at most; the
// second must save nothing, which shows that the repaired state is stable and does not cause a
// write at every start.
TEST_F(SetlistLoad, LoadRepairsTimedLyricsAndOrphanRowsAndWritesOnlyWhatItRepaired)
{
    const auto withLyrics = [](Song s, const QString& lyrics) {
        s.lyrics = lyrics;
        return s;
    };
    struct Case {
        const char* name;
        QList<Song> songs;
        QList<Setlist> setlists;
        QStringList lyrics; // held after the load, in stored order
        QStringList rows;   // per setlist
        int lrc, removed;
    };
    // In the timed case three of four songs change, and the one with only tags ends up with empty
    // lyrics. In the orphan case three rows go: two from the gig and one from the reusable set.
    // The row with both a missing song and a note stays, because its note still says something.
    const Case cases[] = {
        {"both files missing", {}, {}, {}, {}, 0, 0},
        {"timed lyrics",
         {
             withLyrics(cover("s1"), "[ar:Someone]\r\n[00:12.34]Hello  \r\n[Capo: 2]\r\n[01:02]World"),
             withLyrics(song("s2"), "[ti: Only tags]\n[BY:me]"),
             withLyrics(song("s3"), "  [01:23.45]  Intro\n[Am]la la"),
             // The user's own bracketed lines are no LRC tags: untouched.
             withLyrics(song("s4"), "[Capo: 2]\n[Key: G]\n[Solo: 8 bars]\r\n[Verse 1]\n[Am]la"),
         },
         {gig("g1", "Friday", {songRow("s1")})},
         {"Hello\n[Capo: 2]\nWorld", "", "Intro\n[Am]la la",
          "[Capo: 2]\n[Key: G]\n[Solo: 8 bars]\r\n[Verse 1]\n[Am]la"},
         {"s1"},
         3,
         0},
        {"orphan rows; note and break rows stay",
         {song("s1")},
         {gig("g1", "Friday",
              {songRow("s1"), songRow("gone", true), noteRow("Break"), SetlistItem{.songId = "gone", .note = "Walk-on"},
               songRow("gone")}),
          reusable("t1", "Set", {songRow("gone")})},
         {""},
         {"s1 [Break] [Walk-on]", ""},
         0,
         3},
        {"nothing to repair", {song("s1")}, {gig("g1", "Friday", {songRow("s1"), noteRow("")})}, {""}, {"s1 []"}, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        songStore = ScriptedRepository<Song>(k.songs);
        setlistStore = ScriptedRepository<Setlist>(k.setlists);
        // The controller is made after the stores are filled, and the spy is attached before the
        // load so that it catches the signal.
        SetlistController& c = make();
        QSignalSpy changed(&c, &SetlistController::changed);
        await(c.load());

        EXPECT_TRUE(c.loaded());
        // Repairing songs and setlists together still announces a single change.
        EXPECT_EQ(changed.count(), 1);
        QList<Song> held;
        for (const auto& s : c.heldSongs())
            held.append(*s);
        EXPECT_EQ(lyricsOf(held), k.lyrics);
        QList<Setlist> heldSetlists;
        for (const auto& s : c.heldSetlists())
            heldSetlists.append(*s);
        EXPECT_EQ(rowsOfAll(heldSetlists), k.rows);
        EXPECT_EQ(c.lastLoadReport().lrcSongs, k.lrc);
        EXPECT_EQ(c.lastLoadReport().removedRows, k.removed);

        // Written once when repaired, with the repaired state; the change time stays.
        ASSERT_EQ(songStore.saves().size(), k.lrc > 0 ? 1 : 0);
        ASSERT_EQ(setlistStore.saves().size(), k.removed > 0 ? 1 : 0);
        if (k.lrc > 0) {
            EXPECT_EQ(lyricsOf(songStore.saves()[0]), k.lyrics);
            // A repair is no edit by the user, so updatedAt stays at day 1 although the clock
            // stands at day 10.
            EXPECT_EQ(songStore.saves()[0][0].updatedAt, day(1));
        }
        if (k.removed > 0) {
            EXPECT_EQ(rowsOfAll(setlistStore.saves()[0]), k.rows);
        }
        EXPECT_EQ(c.lastLoadReport().wroteSongs, k.lrc > 0);
        EXPECT_EQ(c.lastLoadReport().wroteSetlists, k.removed > 0);

        // A second load finds nothing left to repair.
        await(c.load());
        EXPECT_FALSE(c.lastLoadReport().wroteSongs || c.lastLoadReport().wroteSetlists);
        EXPECT_EQ(songStore.saves().size(), k.lrc > 0 ? 1 : 0);
        EXPECT_EQ(setlistStore.saves().size(), k.removed > 0 ? 1 : 0);
    }
}

// A missing or blank songs.json must not cost every gig its running order.
TEST_F(SetlistLoad, AnEmptyLibraryKeepsEverySetlistRowAndSaysSo)
{
    // With no songs at all, every song row looks orphaned, and the usual repair would empty the
    // set. The rows carry a cue, a played mark and live notes so that the comparison below would
    // notice any of these getting lost.
    Setlist g = gig("g1", "Friday", {songRow("s1", false, "Capo 2"), noteRow("Break 15 min"), songRow("s2", true)});
    g.items[2].liveNotes = "great";
    SetlistController& c = loaded({}, {g});
    EXPECT_EQ(*c.setlistById("g1"), g);
    EXPECT_TRUE(setlistStore.saves().isEmpty());
    EXPECT_TRUE(songStore.saves().isEmpty());
    EXPECT_TRUE(logText().contains(QStringLiteral("[setlist] songs.json holds no songs; setlist rows kept")))
        << str(logText());
}

// The library is empty here too, but with only a note row there are no song rows to protect, so
// the message would be noise.
TEST_F(SetlistLoad, AFreshInstallLogsNothingAboutKeptRows)
{
    loaded({}, {gig("g1", "Friday", {noteRow("Break")})});
    EXPECT_FALSE(logText().contains(QStringLiteral("holds no songs")));
}

TEST_F(SetlistLoad, WritesAskedForBeforeTheFirstLoadAreHeldAndMadeOnceByIt)
{
    songStore.setRecords({song("s1", "From the file"), song("s2", "Two")});
    setlistStore.setRecords({gig("g1", "Friday", {songRow("s1")})});
    SetlistController& c = make();
    // Must come before load(), so that the load stays pending while the changes below are made.
    songStore.holdLoads();
    QCoro::Task<> loading = c.load();

    // A cover added during start-up, a setlist made then, and an early copy of a file's song.
    auto early = std::make_shared<Song>(cover("c1", "Early cover"));
    // Saving the same song twice before the load must still leave it in the list once.
    await(c.saveSong(early));
    await(c.saveSong(early));
    // This id is also in the file. The file's record wins, so the early title must not reach the
    // saved list.
    await(c.saveSong(std::make_shared<Song>(song("s1", "Early copy"))));
    const std::shared_ptr<Setlist> made = await(c.createSetlist("Early set"));
    await(c.addSongToSetlist(made, "c1"));
    // The awaits above have finished although nothing was written: an early save is held back and
    // does not wait for the load.
    EXPECT_TRUE(songStore.saves().isEmpty());
    EXPECT_TRUE(setlistStore.saves().isEmpty());
    EXPECT_FALSE(c.loaded());

    songStore.releaseLoads();
    await(std::move(loading));
    EXPECT_TRUE(c.loaded());
    ASSERT_EQ(songStore.saves().size(), 1);
    ASSERT_EQ(setlistStore.saves().size(), 1);
    // The file's records keep their order and the early ones follow.
    EXPECT_EQ(idsOf(songStore.saves()[0]), QStringList({"s1", "s2", "c1"}));
    EXPECT_EQ(songStore.saves()[0][0].title, "From the file");
    // The pointer itself is compared: the early object goes into the library as it is, so code
    // already holding it keeps working on the live song.
    EXPECT_EQ(c.songById("c1"), early);
    EXPECT_EQ(idsOf(setlistStore.saves()[0]), QStringList({"g1", made->id}));
    // The early songs have to be in the library before orphan rows are looked for; otherwise this
    // row would have been removed.
    EXPECT_EQ(rowsOf(setlistStore.saves()[0][1]), "c1"); // the early song is in the library: kept
}

TEST_F(SetlistLoad, AFailedLoadChangesNothingAndRefusesEveryWriteUntilALoadSucceeds)
{
    SetlistController& c = loaded({song("s1", "One")}, {gig("g1", "Friday", {songRow("s1")})});
    const RecordList<Song> songsBefore = c.heldSongs();
    const RecordList<Setlist> setlistsBefore = c.heldSetlists();
    // Only the setlists fail, after the songs have been read without trouble. Neither list may be
    // replaced then, or new songs would stand beside old gigs.
    setlistStore.failNextLoad(std::make_exception_ptr(
        RecordReadError("items", "expected a list, found text").inFile("setlists.json", 0)));
    QSignalSpy changed(&c, &SetlistController::changed);
    QSignalSpy failed(&c, &SetlistController::loadFailed);

    QString reason;
    try {
        await(c.load());
        ADD_FAILURE() << "the load did not fail";
    } catch (const RecordReadError& e) {
        reason = reasonOf(e);
    }
    // The file name is part of the message, so the user can tell which file is at fault.
    EXPECT_TRUE(reason.contains("setlists.json")) << str(reason);
    EXPECT_EQ(c.loadError(), reason);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed[0][0].toString(), reason);
    EXPECT_EQ(changed.count(), 0);
    // loaded() stays true because an earlier load succeeded, so it does not tell whether writing
    // is possible; loadError() does.
    EXPECT_TRUE(c.loaded());
    EXPECT_EQ(c.heldSongs(), songsBefore);
    EXPECT_EQ(c.heldSetlists(), setlistsBefore);

    // songs.json was read fine, yet neither store is written; the change stays in memory.
    const std::string refusal = "Your library and gigs could not be loaded (" + str(reason) +
                                "); this change is not saved yet.";
    // A refused save still changes the lists in memory. The caller gets an exception whose text
    // includes the load error.
    auto fresh = std::make_shared<Song>(cover("c1", "New"));
    try {
        await(c.saveSong(fresh));
        ADD_FAILURE() << "the save did not fail";
    } catch (const SetlistNotLoadedError& e) {
        EXPECT_EQ(e.what(), refusal);
    }
    EXPECT_EQ(c.songById("c1"), fresh);
    // The played mark is set before the save is refused, so the stage view can go on with it.
    EXPECT_THROW(await(c.markPlayed(c.setlistById("g1"), "s1")), SetlistNotLoadedError);
    EXPECT_TRUE(c.setlistById("g1")->items[0].played);
    // Deletes refuse before changing anything: nothing goes to the trash.
    EXPECT_THROW(await(c.deleteSong(c.songById("s1"))), SetlistNotLoadedError);
    EXPECT_THROW(await(c.deleteSetlist(c.setlistById("g1"))), SetlistNotLoadedError);
    EXPECT_TRUE(c.songById("s1"));
    EXPECT_TRUE(c.setlistById("g1"));
    EXPECT_FALSE(QFileInfo::exists(trashFile("s1")));
    EXPECT_TRUE(songStore.saves().isEmpty());
    EXPECT_TRUE(setlistStore.saves().isEmpty());

    // A later successful load replaces both lists with the files' content and writes again.
    await(c.load());
    EXPECT_TRUE(c.loadError().isEmpty());
    // The new song and the played mark were never written, so they are gone now. This differs from
    // changes made before any load has succeeded, which the next test covers.
    EXPECT_FALSE(c.songById("c1"));
    EXPECT_FALSE(c.setlistById("g1")->items[0].played);
    EXPECT_TRUE(songStore.saves().isEmpty());
    // Saving an unchanged song is enough to show that writing works again.
    await(c.saveSong(c.songById("s1")));
    EXPECT_EQ(songStore.saves().size(), 1);
}

TEST_F(SetlistLoad, ChangesAfterAFailedFirstLoadAreWrittenByTheFirstLoadThatSucceeds)
{
    songStore.setRecords({song("s1", "One")});
    songStore.failNextLoad(std::make_exception_ptr(RecordReadError("title", "expected text").inFile("songs.json", 0)));
    SetlistController& c = make();
    EXPECT_THROW(await(c.load()), RecordReadError);
    // No load has succeeded yet, so loaded() is still false, unlike in the test above.
    EXPECT_FALSE(c.loaded());
    EXPECT_EQ(setlistStore.loadCount(), 0); // songs first; nothing else read

    // The save is refused, but the song is kept in memory for the load that follows.
    EXPECT_THROW(await(c.saveSong(std::make_shared<Song>(cover("c1", "New")))), SetlistNotLoadedError);
    EXPECT_TRUE(songStore.saves().isEmpty());

    await(c.load());
    // The load itself makes this write, with the file's song first and the waiting one after it.
    // Setlists had no change and are not written.
    ASSERT_EQ(songStore.saves().size(), 1);
    EXPECT_EQ(idsOf(songStore.saves()[0]), QStringList({"s1", "c1"}));
    EXPECT_TRUE(setlistStore.saves().isEmpty());
}

// A songs.json whose record carries a field nested 60,000 deep once crashed every start-up in a
// recursive copy; it now fails the load with the file's name and stays as it is.
TEST_F(SetlistLoad, ASongsFileNestedTooDeeplyFailsTheLoadAndIsKept)
{
    // The record is dumped at normal depth and the nested field is spliced in as text, so that the
    // test never has to build or copy such a deep value.
    QByteArray text = QByteArray::fromStdString(jsonwrite::dump(Json::array({song("s1", "One").toJson()})));
    // Cutting two bytes is right only if the text ends with the closing brace and bracket, which
    // are put back after the new field.
    ASSERT_TRUE(text.endsWith("}]"));
    text.chop(2);
    text += QByteArray(",\"x\":") + QByteArray(60'000, '[') + QByteArray(60'000, ']') + QByteArray("}]");
    writeFile(data() + "/songs.json", text);
    JsonSongRepository songs(data());
    JsonSetlistRepository setlists(data());
    SetlistController c(songs, setlists, trash, clock);

    QString reason;
    try {
        await(c.load());
        ADD_FAILURE() << "the load did not fail";
    } catch (const RecordReadError& e) {
        reason = reasonOf(e);
    }
    // The message comes from the limit of 256 levels. Reaching this line at all shows that the
    // reader gave up with an error instead of running out of stack.
    EXPECT_EQ(reason, "songs.json: nested too deeply (more than 256 levels)");
    EXPECT_EQ(c.loadError(), reason);
    EXPECT_FALSE(c.loaded());

    EXPECT_THROW(await(c.saveSong(std::make_shared<Song>(cover("c1", "New")))), SetlistNotLoadedError);
    // Compared byte for byte: the refused save must not have touched the file that could not be
    // read.
    EXPECT_EQ(readFile(data() + "/songs.json"), text);
    EXPECT_FALSE(QFileInfo::exists(data() + "/setlists.json"));
}

// Each store's writes land in call order, so overlapping whole-list writes end with the latest
// state on disk.
TEST_F(SetlistLoad, OverlappingWritesLeaveTheLaterStateInTheFiles)
{
    // The repositories work on real files here, so the data folder has to exist before they are
    // used.
    QDir().mkpath(data());
    JsonSongRepository songs(data());
    JsonSetlistRepository setlists(data());
    SetlistController c(songs, setlists, trash, clock);
    await(c.load());

    WorkerLatch songLatch;
    // The hook is set after the load and stops the first write just before it happens, which makes
    // the overlap certain instead of a matter of timing.
    songs.setBeforeWriteForTest(songLatch.hook());
    auto s = std::make_shared<Song>(song("s1", "first"));
    QCoro::Task<> first = c.saveSong(s);
    // Without this wait the title could change before the first write had begun, and the two saves
    // might not overlap.
    songLatch.waitUntilHeld();
    s->title = "second";
    // The second save is asked for while the first is still held. If it could overtake the first,
    // the older title would land in the file last.
    QCoro::Task<> second = c.saveSong(s);
    songLatch.release();
    await(std::move(first));
    await(std::move(second));
    const Json songsFile = Json::parse(readFile(data() + "/songs.json").toStdString());
    EXPECT_EQ(songsFile.at(0).at("title"), "second");

    // Awaited before the hook is set, so that creating the setlist is not held up by the latch.
    const std::shared_ptr<Setlist> g = await(c.createSetlist("Friday"));
    WorkerLatch heldBack;
    setlists.setBeforeWriteForTest(heldBack.hook());
    QCoro::Task<> played = c.addSongToSetlist(g, "s1");
    heldBack.waitUntilHeld();
    // Both changes go to the same setlist while the write for the added row is held. The later
    // write carries the whole list, so the file must end with the new name and the row together.
    QCoro::Task<> renamed = c.renameSetlist(g, "Saturday");
    heldBack.release();
    await(std::move(played));
    await(std::move(renamed));
    const Json setlistsFile = Json::parse(readFile(data() + "/setlists.json").toStdString());
    EXPECT_EQ(setlistsFile.at(0).at("name"), "Saturday");
    EXPECT_EQ(setlistsFile.at(0).at("items").size(), 1u);
}

} // namespace
