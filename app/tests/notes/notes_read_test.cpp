/*
 * Checks what a NotesController answers from the songs it holds: their order, search results,
 * tags, counts and lookups. A test fills the controller through loaded(), or takes one from make()
 * when the stored preference is the input, then compares what comes back. Several reads follow a
 * change made through a held song's or album's shared pointer without a save, so the answers have
 * to reflect the objects as they are now, not a list worked out earlier.
 */
#include "notes_fixture.h"

using namespace notestest;

namespace {

class NotesReads : public NotesTest
{
};

TEST_F(NotesReads, SongsComePinnedFirstThenByTheSort)
{
    // The numbers are the created and the modified day. They run in different orders, so a sort by
    // the wrong field shows: beta is oldest by creation (1) but second newest by change (5).
    QList<Note> songs = {
        song("beta", "beta", 1, 5),     song("Alpha", "  Alpha", 2, 3), song("alpha2", "alpha 2", 3, 4),
        song("untitled", "   ", 4, 1), song("zed", "Zed", 5, 2),        song("acute", QString::fromUtf8("Ábc"), 6, 6),
        song("pinned", "", 0, 0),
    };
    // With day 0 for both dates and no title this song would otherwise end up at the back, so only
    // the pin can bring it to the front.
    songs.last().pinned = true;
    NotesController& notes = loaded(songs);

    struct Row {
        NoteSort sort;
        QStringList order;
    };
    const Row rows[] = {
        // Titles compare trimmed and lower-cased by UTF-16 units: "á" (U+00E1) after "z"; untitled last.
        {NoteSort::title, {"pinned", "Alpha", "alpha2", "beta", "zed", "acute", "untitled"}},
        {NoteSort::created, {"pinned", "acute", "zed", "untitled", "alpha2", "Alpha", "beta"}},
        {NoteSort::modified, {"pinned", "acute", "beta", "alpha2", "Alpha", "zed", "untitled"}},
    };
    for (const Row& row : rows) {
        notes.setSort(row.sort);
        EXPECT_EQ(idsOf(notes.notes()), row.order) << str(noteSortText(row.sort));
    }
}

TEST_F(NotesReads, TheOrderFollowsSongsChangedInPlace)
{
    NotesController& notes = loaded({song("a", "a", 1, 1), song("b", "b", 2, 2), song("c", "c", 3, 3)});
    notes.setSort(NoteSort::title);
    ASSERT_EQ(idsOf(notes.notes()), QStringList({"a", "b", "c"}));

    // Editors change the held songs before saving them; the next read sees it.
    notes.byId("c")->title = QStringLiteral("0 first");
    // No setSort or save comes between the edit and this read. "0" (U+0030) is below "a" (U+0061),
    // which takes c from last place to first.
    EXPECT_EQ(idsOf(notes.notes()), QStringList({"c", "a", "b"}));
    notes.byId("b")->pinned = true;
    EXPECT_EQ(idsOf(notes.notes()), QStringList({"b", "c", "a"}));
    notes.setSort(NoteSort::modified);
    notes.byId("a")->updatedAt = day(20);
    EXPECT_EQ(idsOf(notes.notes()), QStringList({"b", "a", "c"}));
}

TEST_F(NotesReads, TheSortComesFromThePreferenceAndIsWrittenOnlyWhenItChanges)
{
    struct Row {
        std::optional<qint64> stored;
        NoteSort sort;
    };
    // Numbers outside the range go to the nearest end: 7 reads as title, like 2, and -3 as
    // modified, which is also the default when nothing is stored.
    for (const Row& row : {Row{std::nullopt, NoteSort::modified}, Row{1, NoteSort::created}, Row{2, NoteSort::title},
                           Row{7, NoteSort::title}, Row{-3, NoteSort::modified}}) {
        if (row.stored)
            await(preferences.setInt(QStringLiteral("notes.sort"), *row.stored));
        else
            await(preferences.remove(QStringLiteral("notes.sort")));
        EXPECT_EQ(make().sort(), row.sort) << (row.stored ? *row.stored : -100);
    }

    // The last row left -3 stored. Without removing it, contains() below could not show that
    // setSort(modified) wrote nothing.
    await(preferences.remove(QStringLiteral("notes.sort")));
    NotesController& notes = make();
    QSignalSpy changed(&notes, &NotesController::changed);
    notes.setSort(NoteSort::modified);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(preferences.contains(QStringLiteral("notes.sort")));
    notes.setSort(NoteSort::title);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(preferences.getInt(QStringLiteral("notes.sort")), 2);
}

TEST_F(NotesReads, SortValuesHaveLabelsAndATextForm)
{
    EXPECT_EQ(str(noteSortLabel(NoteSort::modified)), "Last modified");
    EXPECT_EQ(str(noteSortLabel(NoteSort::created)), "Date created");
    EXPECT_EQ(str(noteSortLabel(NoteSort::title)), "Title");
    EXPECT_EQ(str(noteSortText(NoteSort::title)), "NoteSort.title");
    EXPECT_EQ(str(noteSortText(NoteSort::created)), "NoteSort.created");
}

TEST_F(NotesReads, SearchLooksThroughTitleBodyLyricsAlbumAndTags)
{
    // The modified days fall from 9 to 2, so under the default sort the expected ids stand in the
    // order of this list.
    QList<Note> songs = {song("title", "Love Song", 1, 9), song("body", "b", 1, 8), song("plain", "p", 1, 7),
                         song("raw", "r", 1, 6),           song("album", "x", 1, 5), song("tag", "t", 1, 4),
                         song("emoji", "e", 1, 3),         song("none", "n", 1, 2)};
    songs[1].body = QStringLiteral("all the LOVE we had");
    songs[2].lyrics = QStringLiteral("[Verse 1]\nlo[G]ve is   here");
    songs[3].lyrics = QStringLiteral("[Am]one [F]more");
    // The query "summer" is not in this id, only in the album's name "Summer Demos", so a match
    // has to go through the folder.
    songs[4].folderId = QStringLiteral("demos");
    songs[5].tags = {QStringLiteral("Ballad"), QString::fromUtf8("Straße")};
    songs[6].body = QString::fromUtf8("guitar 🎸 riff");
    songs[7].body = QStringLiteral("nothing to see");
    NotesController& notes = loaded(songs, {album("demos", "Summer Demos")});

    struct Row {
        QString query;
        QStringList found;
    };
    // The query is looked for as one piece: "nothing at all" does not match "nothing to see". A
    // blank query finds nothing instead of everything. Lower-casing leaves "ß" alone, so "strasse"
    // misses "Straße", and the NUL in the last row counts as a character to be matched.
    const Row rows[] = {
        {"  LOVE ", {"title", "body", "plain"}}, // plain lyrics: chords removed, so "lo[G]ve" reads "love"
        {"is here", {"plain"}},                  // runs of spaces made one
        {"[am]", {"raw"}},                       // chord markers only in the raw lyrics
        {"verse 1", {"plain"}},                  // found in the raw lyrics; the plain ones drop headers
        {"summer", {"album"}},
        {"ballad", {"tag"}},
        {QString::fromUtf8("STRASSE"), {}},
        {QString::fromUtf8("straße"), {"tag"}},
        {QString::fromUtf8("🎸"), {"emoji"}},
        {QString(QChar(0xD83C)), {"emoji"}}, // half of the pair: UTF-16 units, as everywhere
        {"   ", {}},
        {"", {}},
        {"nothing at all", {}},
        {QStringLiteral("love") + QChar(0), {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(idsOf(notes.searchNotes(row.query)), row.found) << str(row.query);

    // Results follow the song order, and an edit made in place is found at once.
    notes.setSort(NoteSort::title);
    EXPECT_EQ(idsOf(notes.searchNotes("love")), QStringList({"body", "title", "plain"}));
    notes.byId("none")->body = QStringLiteral("a lovely day");
    notes.byId("title")->title = QStringLiteral("Song");
    EXPECT_EQ(idsOf(notes.searchNotes("love")), QStringList({"body", "none", "plain"}));
    notes.byId("tag")->tags.append(QStringLiteral("loved"));
    EXPECT_EQ(idsOf(notes.searchNotes("love")).size(), 4);
    // The album song matches through its folder's name, so renaming the held folder adds a fifth
    // hit with no song touched.
    notes.heldFolders().first()->name = QStringLiteral("Lovers");
    EXPECT_EQ(idsOf(notes.searchNotes("love")).size(), 5);
}

TEST_F(NotesReads, TagsCountsAndLookups)
{
    QList<Note> songs = {song("a"), song("b"), song("c"), song("d")};
    songs[0].tags = {QStringLiteral("rock"), QStringLiteral("Ballad")};
    songs[1].tags = {QStringLiteral("ballad"), QStringLiteral("acoustic")};
    songs[2].tags = {QStringLiteral("Rock")};
    songs[0].folderId = QStringLiteral("f1");
    songs[1].folderId = QStringLiteral("f1");
    NotesController& notes = loaded(songs, {album("f1", "One")});

    const QStringList tags = notes.allTags();
    // Tags that differ only in case stay separate entries, which makes five. They sort without
    // regard to case, and the order inside such a pair is left open, hence the sets below.
    ASSERT_EQ(tags.size(), 5);
    EXPECT_EQ(tags[0], QStringLiteral("acoustic"));
    EXPECT_EQ(QSet<QString>(tags.begin() + 1, tags.begin() + 3), QSet<QString>({"Ballad", "ballad"}));
    EXPECT_EQ(QSet<QString>(tags.begin() + 3, tags.end()), QSet<QString>({"rock", "Rock"}));

    EXPECT_EQ(idsOf(notes.notesWithTag("ROCK")), QStringList({"a", "c"}));
    EXPECT_TRUE(notes.notesWithTag("jazz").isEmpty());
    EXPECT_EQ(notes.noteCountIn(QStringLiteral("f1")), 2);
    // No album id counts the songs outside albums, here c and d, not all four.
    EXPECT_EQ(notes.noteCountIn(std::nullopt), 2);
    EXPECT_EQ(notes.noteCountIn(QStringLiteral("nope")), 0);

    // The lookup hands out the held object itself, not a copy; edits in place rely on that.
    EXPECT_EQ(notes.byId("c").get(), notes.heldNotes()[2].get());
    EXPECT_EQ(notes.byId("zz"), nullptr);
    EXPECT_EQ(notes.folderById(QStringLiteral("f1"))->name, QStringLiteral("One"));
    EXPECT_EQ(notes.folderById(std::nullopt), nullptr);
    EXPECT_EQ(notes.folderById(QStringLiteral("zz")), nullptr);
}

} // namespace
