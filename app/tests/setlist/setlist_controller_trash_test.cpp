/*
 * Follows songs and setlists into the trash and back, using real files for the trash entries and
 * recordings. Deleting takes a record out of memory, writes its trash entry and then saves the
 * stores; restoring puts it back and removes the entry. For a song, the entry also carries its
 * memberships, which tell the restore where its rows stood. The last tests block the trash, to
 * show that a failed delete is undone, and check how memberships are read from JSON.
 */
#include "setlist_controller_fixture.h"

using namespace setlisttest;

namespace {

class SetlistTrash : public SetlistTest
{
protected:
    // A recording is in exactly one of these two folders at a time: here while its setlist is
    // held, in the other while the setlist is in the trash.
    QString live(const QString& name) const { return data() + QStringLiteral("/recordings/") + name; }
    QString trashed(const QString& name) const { return data() + QStringLiteral("/trash/recordings/") + name; }

    // What the trash page hands to restoreSong.
    void restoreSongFromTrash(const QString& id)
    {
        const Json entry = trashEntry(id);
        // Ends only this helper, not the calling test, which then goes on and fails at its own
        // checks.
        ASSERT_TRUE(entry.is_object()) << str(id);
        // Builds a new song from the stored JSON, so the restore depends on what was really
        // written and not on an object still in memory.
        auto restored = std::make_shared<Song>(Song::fromJson(entry["data"]));
        // An entry without extra is read as an empty object, which gives no memberships.
        await(controller->restoreSong(restored, membershipsFromExtra(entry.value("extra", Json::object()))));
    }
};

TEST_F(SetlistTrash, ADeletedSongCarriesItsFirstRowPerSetlistAndComesBackWhereItStood)
{
    SetlistController& c =
        loaded({song("s1", "One"), song("s2", " Blue ")},
               {gig("g1", "Friday", {songRow("s1"), noteRow("Break"), songRow("s2", true, "Capo 2"), songRow("s2")}),
                gig("g3", "Other", {songRow("s1")}), reusable("t1", "Acoustic", {songRow("s2")})});
    QSignalSpy changed(&c, &SetlistController::changed);

    const QList<SetlistMembership> memberships = await(c.deleteSong(c.songById("s2")));
    // In g1 the song stands at 2 and 3, and only the first row is remembered. g3 does not contain
    // it and is not listed.
    EXPECT_EQ(memberships, QList<SetlistMembership>({{.index = 2, .played = true, .setlistId = "g1"},
                                                     {.index = 0, .played = false, .setlistId = "t1"}}));
    const Json entry = trashEntry("s2");
    EXPECT_EQ(entry["type"], "song");
    // The title is trimmed for display, while the data keeps the name with its blanks.
    EXPECT_EQ(entry["title"], "Blue");
    EXPECT_EQ(entry["data"], song("s2", " Blue ").toJson());
    // The text is compared, so the order of the keys is fixed as well as their values.
    EXPECT_EQ(entry["extra"].dump(), R"({"memberships":[{"setlistId":"g1","index":2,"played":true},)"
                                     R"({"setlistId":"t1","index":0,"played":false}]})");
    EXPECT_FALSE(entry.contains("audio"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(idsOf(songStore.records()), QStringList({"s1"}));
    EXPECT_EQ(rowsOf(setlistStore.records()[0]), "s1 [Break]");
    EXPECT_EQ(rowsOf(setlistStore.records()[2]), "");
    // Two setlists lost rows, yet the setlists are written once.
    EXPECT_EQ(songStore.saves().size(), 1);
    EXPECT_EQ(setlistStore.saves().size(), 1);

    // The reusable setlist goes to the trash too; the song comes back into the gig only.
    await(c.deleteSetlist(c.setlistById("t1")));
    restoreSongFromTrash("s2");
    EXPECT_EQ(idsOf(c.heldSongs()), QStringList({"s1", "s2"}));
    // The row returns at index 2 with its played mark, but the cue and the second row are not part
    // of a membership and do not come back.
    EXPECT_EQ(rowsOf(*c.setlistById("g1")), "s1 [Break] s2+");
    EXPECT_EQ(rowsOf(setlistStore.records()[0]), "s1 [Break] s2+");
    EXPECT_EQ(idsOf(songStore.records()), QStringList({"s1", "s2"}));
    EXPECT_FALSE(QFileInfo::exists(trashFile("s2")));
    // Restoring the song removes only its own entry. The membership for t1 has no held setlist to
    // go to and is skipped.
    EXPECT_TRUE(QFileInfo::exists(trashFile("t1")));
    EXPECT_FALSE(c.setlistById("t1"));
}

TEST_F(SetlistTrash, RestoringClampsTheIndexAndNeverAddsASecondRow)
{
    SetlistController& c = loaded({song("s1")}, {gig("g1", "A", {songRow("s1")}), gig("g2", "B", {noteRow("x")})});
    auto back = std::make_shared<Song>(song("s2", "Back"));
    // In g1 index 0 puts the song in front of s1. In g2 index 9 is clamped to 1, behind the only
    // row. The setlist "gone" is not held, so its membership is ignored.
    await(c.restoreSong(back, {{.index = 0, .played = false, .setlistId = "g1"},
                               {.index = 9, .played = true, .setlistId = "g2"},
                               {.index = -4, .played = false, .setlistId = "gone"}}));
    // The second call finds the song and both rows present.
    await(c.restoreSong(back, {{.index = 0, .played = false, .setlistId = "g1"},
                               {.index = 0, .played = false, .setlistId = "g2"}}));
    EXPECT_EQ(rowsOf(*c.setlistById("g1")), "s2 s1");
    EXPECT_EQ(rowsOf(*c.setlistById("g2")), "[x] s2+");
    EXPECT_EQ(c.heldSongs(), RecordList<Song>({c.songById("s1"), back}));
    // The second call changes no rows and still writes both stores.
    EXPECT_EQ(songStore.saves().size(), 2);
    EXPECT_EQ(setlistStore.saves().size(), 2);
}

TEST_F(SetlistTrash, ASongInNoSetlistWritesAnEmptyMembershipListAndLeavesSetlistsAlone)
{
    SetlistController& c = loaded({song("s3", "   ")}, {gig("g1", "Friday", {noteRow("Break")})});
    // No row had to be removed, so there is nothing to remember and no reason to write the
    // setlists.
    EXPECT_TRUE(await(c.deleteSong(c.songById("s3"))).isEmpty());
    const Json entry = trashEntry("s3");
    EXPECT_EQ(entry["title"], "Untitled song");
    EXPECT_EQ(entry["extra"].dump(), R"({"memberships":[]})");
    EXPECT_EQ(songStore.saves().size(), 1);
    EXPECT_TRUE(setlistStore.saves().isEmpty());
}

TEST_F(SetlistTrash, ADeletedSetlistTakesItsLiveRecordingsAlongAndComesBackWithThem)
{
    Setlist g = gig("g1", "  Friday ", {songRow("s1"), noteRow("Break"), songRow("s2")});
    // b stands before a on purpose: the entry must list recordings in row order, not sorted by
    // name.
    g.items[0].liveRecordings = {recording("b.m4a"), recording("a.m4a")};
    g.items[2].liveRecordings = {recording("c.m4a")};
    SetlistController& c = loaded({song("s1"), song("s2")}, {gig("g0", "First"), g, gig("g2", "Last")});
    // Each file contains its own name, so that a moved file can be recognised by its content.
    for (const char* name : {"a.m4a", "b.m4a", "c.m4a"})
        writeFile(live(name), name);

    // Keeps the object alive after the controller has let go of it, as an undo action does.
    const std::shared_ptr<Setlist> held = c.setlistById("g1");
    await(c.deleteSetlist(held));
    EXPECT_EQ(idsOf(c.heldSetlists()), QStringList({"g0", "g2"}));
    EXPECT_EQ(idsOf(setlistStore.records()), QStringList({"g0", "g2"}));
    const Json entry = trashEntry("g1");
    EXPECT_EQ(entry["type"], "setlist");
    EXPECT_EQ(entry["title"], "Friday");
    EXPECT_EQ(entry["audio"].dump(), R"(["b.m4a","a.m4a","c.m4a"])");
    EXPECT_FALSE(entry.contains("extra"));
    EXPECT_EQ(readFile(trashed("c.m4a")), QByteArray("c.m4a"));
    EXPECT_FALSE(QFileInfo::exists(live("c.m4a")));

    // Undo with the very object, twice: it comes back once, at the end, with its recordings.
    await(c.restoreSetlist(held));
    await(c.restoreSetlist(held));
    // The setlist stood in the middle and returns at the end: its old position is not remembered.
    EXPECT_EQ(c.heldSetlists(), RecordList<Setlist>({c.setlistById("g0"), c.setlistById("g2"), held}));
    EXPECT_EQ(idsOf(setlistStore.records()), QStringList({"g0", "g2", "g1"}));
    EXPECT_EQ(readFile(live("c.m4a")), QByteArray("c.m4a"));
    EXPECT_FALSE(QFileInfo::exists(trashFile("g1")));
}

TEST_F(SetlistTrash, BlankSetlistNamesAreTrashedUnderTheirKindsFallback)
{
    struct Case {
        Setlist setlist;
        const char* title;
    };
    // The fallback depends on the kind, and a name made only of blanks or tabs counts as empty.
    const Case cases[] = {
        {gig("a", " \t"), "Untitled gig"},
        {reusable("b", ""), "Untitled setlist"},
        {reusable("c", " Acoustic "), "Acoustic"},
    };
    for (const Case& k : cases) {
        SetlistController& c = loaded({}, {k.setlist});
        await(c.deleteSetlist(c.setlistById(k.setlist.id)));
        EXPECT_EQ(trashEntry(k.setlist.id)["title"], k.title);
    }
}

TEST_F(SetlistTrash, ASongWhoseTrashEntryCannotBeWrittenIsPutBackWithEveryRow)
{
    // s2 has two rows, and the first carries notes, a cue and a recording. A membership could not
    // bring these back, so undoing the delete needs the complete rows.
    Setlist g = gig("g1", "Friday", {songRow("s2", true, "Capo 2"), songRow("s1"), songRow("s2")});
    g.items[0].liveNotes = "great night";
    g.items[0].liveRecordings = {recording("a.m4a")};
    const QList<Setlist> files = {g, reusable("t1", "Acoustic", {songRow("s2")})};
    SetlistController& c = loaded({song("s1"), song("s2", "Blue"), song("s3")}, files);
    // Blocked only after loading, so that the delete is the step that fails.
    blockTrash();
    QSignalSpy changed(&c, &SetlistController::changed);

    // Caught by hand because the message is checked too: it names the song and promises that
    // nothing was deleted.
    try {
        await(c.deleteSong(c.songById("s2")));
        ADD_FAILURE() << "the delete did not fail";
    } catch (const SetlistTrashError& e) {
        EXPECT_STREQ(e.what(), "“Blue” could not be moved to the trash; nothing was deleted.");
    }
    // The song returns to its old place between s1 and s3, unlike a restore from the trash, which
    // appends.
    EXPECT_EQ(idsOf(c.heldSongs()), QStringList({"s1", "s2", "s3"}));
    EXPECT_EQ(*c.setlistById("g1"), files[0]);
    EXPECT_EQ(*c.setlistById("t1"), files[1]);
    EXPECT_EQ(changed.count(), 2); // gone, then back
    // The stores are written only once the trash entry exists, so a failure leaves them as they
    // were.
    EXPECT_TRUE(songStore.saves().isEmpty());
    EXPECT_TRUE(setlistStore.saves().isEmpty());
}

TEST_F(SetlistTrash, ASetlistWhoseTrashEntryCannotBeWrittenIsPutBackWithItsRecordings)
{
    // The empty name makes the error message use the fallback title.
    Setlist g = gig("g1", "", {songRow("s1")});
    g.items[0].liveRecordings = {recording("a.m4a")};
    SetlistController& c = loaded({song("s1")}, {gig("g0", "First"), g, gig("g2", "Last")});
    writeFile(live("a.m4a"), "take");
    blockTrash();

    try {
        await(c.deleteSetlist(c.setlistById("g1")));
        ADD_FAILURE() << "the delete did not fail";
    } catch (const SetlistTrashError& e) {
        EXPECT_STREQ(e.what(), "“Untitled gig” could not be moved to the trash; nothing was deleted.");
    }
    EXPECT_EQ(idsOf(c.heldSetlists()), QStringList({"g0", "g1", "g2"}));
    // The recording must be in its usual folder after the failure, or the setlist put back would
    // point to a file that is not there.
    EXPECT_EQ(readFile(live("a.m4a")), QByteArray("take"));
    EXPECT_TRUE(setlistStore.saves().isEmpty());
}

TEST_F(SetlistTrash, MembershipsAreReadAsTheTrashPageReadsThem)
{
    struct Case {
        const char* extra;
        QList<SetlistMembership> memberships;
    };
    // Only setlistId is required: a missing index is read as 0 and a missing played as false. An
    // index of 2.9 is cut to 2, and the order of the keys does not matter.
    const Case cases[] = {
        {R"({})", {}},
        {R"({"memberships":null})", {}},
        {R"({"memberships":[]})", {}},
        {R"({"memberships":[{"setlistId":"g1"}]})", {{.index = 0, .played = false, .setlistId = "g1"}}},
        {R"({"memberships":[{"setlistId":"g1","index":2.9,"played":true},)"
         R"({"played":false,"setlistId":"t1","index":0}]})",
         {{.index = 2, .played = true, .setlistId = "g1"}, {.index = 0, .played = false, .setlistId = "t1"}}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(membershipsFromExtra(Json::parse(k.extra)), k.memberships) << k.extra;

    // A missing or numeric setlistId, an element that is no object and a list that is no array are
    // errors, not empty results.
    for (const char* bad : {R"({"memberships":[{"index":1}]})", R"({"memberships":[{"setlistId":7}]})",
                            R"({"memberships":[3]})", R"({"memberships":{"setlistId":"g1"}})"})
        EXPECT_THROW(membershipsFromExtra(Json::parse(bad)), RecordReadError) << bad;

    // Written and read back unchanged.
    const QList<SetlistMembership> some = {{.index = 5, .played = true, .setlistId = "x"}};
    EXPECT_EQ(membershipsFromExtra(membershipsExtra(some)), some);
}

} // namespace
