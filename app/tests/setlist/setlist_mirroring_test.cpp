/*
 * Checks how a note's title, lyrics and key are carried into the songs of the setlist controller,
 * through syncFromNote for a saved note and liveSongForNote for a note to be played. A link by
 * note id comes first. Failing that, a single unlinked own song with the same title may be taken,
 * but a cover is not. Each case loads its songs into a controller, runs one call, then compares
 * the held songs and what the song store was given.
 */
#include "setlist_controller_fixture.h"

#include "features/setlist/live_song.h"

using namespace setlisttest;

namespace {

class SetlistMirroring : public SetlistTest
{
protected:
    // The default lyrics serve as a marker: updated() recognises a song as changed by exactly this
    // text, so songs loaded for a case must not already carry it.
    static Note note(const QString& id, const QString& title, const QString& lyrics = "new words",
                     std::optional<QString> key = std::nullopt)
    {
        return Note{.id = id, .title = title, .lyrics = lyrics, .key = std::move(key)};
    }
    // Takes the song by value, so the caller's song stays unlinked.
    static Song linked(Song s, const QString& noteId)
    {
        s.sourceNoteId = noteId;
        return s;
    }
    // id=title for every song that took the note's lyrics.
    QStringList updated() const
    {
        // Follows the order of the held songs, which the expected lists rely on.
        QStringList out;
        for (const auto& s : controller->heldSongs())
            if (s->lyrics == "new words")
                out.append(s->id + "=" + s->title);
        return out;
    }
};

TEST_F(SetlistMirroring, ANoteUpdatesItsLinkedSongsAndAdoptsTheOneUnlinkedOwnSongOfItsTitle)
{
    struct Case {
        const char* name;
        QList<Song> songs;
        Note saved;
        QStringList updated;
    };
    // Titles match without regard to case and outer blanks, so "Rain" and "rain " are two
    // candidates and neither is taken. The new title is still stored as the note has it: " rain "
    // keeps its blanks. A blank title must not match the song with an empty title, or any untitled
    // song could be adopted.
    const Case cases[] = {
        {"two own songs of that title: neither", {song("a", "Rain"), song("b", "rain ")}, note("n1", "Rain"), {}},
        {"a cover is never adopted",
         {cover("c", "Rain"), song("m", " RAIN")},
         note("n1", " rain "),
         {"m= rain "}},
        {"adopted beside a linked song",
         {linked(song("old", "Old title"), "n1"), song("m", "Rain")},
         note("n1", "Rain"),
         {"old=Rain", "m=Rain"}},
        {"a blank title updates linked songs only",
         {linked(song("l", "Was"), "n1"), song("e", "")},
         note("n1", "  "),
         {"l=  "}},
        {"a song linked to another note stays", {linked(song("x", "Rain"), "n2")}, note("n1", "Rain"), {}},
        {"nothing matches", {song("a", "Sun")}, note("n1", "Rain"), {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetlistController& c = loaded(k.songs);
        // The spy starts after loading, so signals sent while the songs are loaded are not
        // counted.
        QSignalSpy changed(&c, &SetlistController::changed);
        // Moved on after loading, so a time stamp of day 12 shows that the sync wrote it.
        clock.setNow(day(12));
        await(c.syncFromNote(k.saved));
        EXPECT_EQ(updated(), k.updated);
        // Several songs changed by one note still make one signal and one save, as in the case
        // with "old" and "m". With nothing to change there is neither.
        EXPECT_EQ(changed.count(), k.updated.isEmpty() ? 0 : 1);
        ASSERT_EQ(songStore.saves().size(), k.updated.isEmpty() ? 0 : 1);
        for (const auto& s : c.heldSongs())
            if (s->lyrics == "new words") {
                // An adopted song now carries the note's id, so later syncs find it by link and no
                // longer by title.
                EXPECT_EQ(s->sourceNoteId, k.saved.id);
                EXPECT_EQ(s->updatedAt, day(12));
            }
    }
}

TEST_F(SetlistMirroring, OnlyTheNotesKeyRootReplacesTheSongKeyAndNothingElseIsTouched)
{
    struct Case {
        std::optional<QString> noteKey;
        std::optional<QString> songKey;
    };
    // The root is the letter with its sharp or flat, put in upper case: "f#m" gives "F#" and loses
    // the minor. Where no root starts the text, as in "H" or " 7", the song's own E stays.
    const Case cases[] = {
        {"f#m", "F#"}, {"Bb major", "Bb"}, {"", "E"}, {std::nullopt, "E"}, {"H", "E"}, {" 7", "E"},
    };
    for (const Case& k : cases) {
        // A cover is never adopted by title, but one that is already linked does take the note's
        // changes.
        Song s = linked(cover("s", "Song", "Artist"), "n1");
        s.songKey = "E";
        s.bpm = 90;
        s.transpose = 2;
        s.durationSec = 200;
        s.scrollSpeed = 40;
        SetlistController& c = loaded({s});
        await(c.syncFromNote(note("n1", "Song v2", "new words", k.noteKey)));
        // Starting from the loaded song and changing only four fields makes the comparison of
        // whole records catch a touched tempo, transpose, length or scroll speed.
        Song expected = s;
        expected.title = "Song v2";
        expected.lyrics = "new words";
        expected.updatedAt = day(10);
        expected.songKey = k.songKey;
        EXPECT_EQ(*c.songById("s"), expected) << str(k.noteKey.value_or("(none)"));
    }
}

TEST_F(SetlistMirroring, TheLiveSongOfANoteIsFoundOrMadeAndSaved)
{
    struct Case {
        const char* name;
        QList<Song> songs;
        Note from;
        QString id;      // of the answered song; empty: a new one
        QString key;     // its key afterwards ("-" none)
        int songCount;   // afterwards
    };
    const Case cases[] = {
        {"own song in another case is linked",
         {cover("c", "Rain"), song("m", "RAIN ")},
         note("n1", " Rain", "new words", "am"),
         "m", "A", 2},
        {"a cover is never taken", {cover("c", "Rain")}, note("n1", "Rain"), "", "-", 2},
        {"the linked song wins over a same-titled one",
         {song("a", "rain"), linked(song("l", "Old"), "n1")},
         note("n1", "Rain"),
         "l", "-", 2},
        {"no note key keeps the song's key",
         {[] { Song s = song("m", "Rain"); s.songKey = "G"; return s; }()},
         note("n1", "Rain"),
         "m", "G", 1},
        {"a key without a root gives a new song none", {}, note("n1", "Rain", "new words", "xyz"), "", "-", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetlistController& c = loaded(k.songs);
        // Unlike syncFromNote, this call has to answer with a song, so it makes one when neither
        // link nor title finds any.
        const std::shared_ptr<Song> live = await(liveSongForNote(c, k.from));
        ASSERT_TRUE(live);
        // A new song's id is not known beforehand. It only has to differ from the ids already
        // loaded.
        if (!k.id.isEmpty())
            EXPECT_EQ(live->id, k.id);
        else
            EXPECT_FALSE(idsOf(k.songs).contains(live->id));
        // Compares pointers, not contents: a copy would miss later changes to the held song.
        EXPECT_EQ(live, c.songById(live->id)); // the held record
        EXPECT_EQ(c.heldSongs().size(), k.songCount);
        EXPECT_EQ(live->category, SongCategory::mySongs);
        // The title is stored trimmed here, whereas syncFromNote keeps the note's blanks.
        EXPECT_EQ(live->title, k.from.title.trimmed());
        EXPECT_EQ(live->lyrics, "new words");
        EXPECT_EQ(live->sourceNoteId, k.from.id);
        EXPECT_EQ(live->songKey.value_or("-"), k.key);
        EXPECT_EQ(live->updatedAt, day(10));
        // Link, texts and key go out together in one save, also for a new song.
        ASSERT_EQ(songStore.saves().size(), 1);
        EXPECT_TRUE(idsOf(songStore.records()).contains(live->id));
    }
}

} // namespace
