/*
 * Drives the setlist controller's writing operations and checks three results side by side: the
 * records held in memory, the number of changed signals, and the lists that reached the stores.
 * Row, checklist and live sheet operations run from tables, where each case loads its own data,
 * awaits one coroutine and compares the outcome. The later tests take one topic each, such as
 * copying, creating, stale objects or a failing write. Expectations are mostly compact strings
 * built from a whole setlist, so an unwanted change to a neighbouring row or task also makes a
 * case fail.
 */
#include "setlist_controller_fixture.h"

#include <QSet>

#include <functional>

using namespace setlisttest;

namespace {

using SetlistPtr = std::shared_ptr<Setlist>;
using Op = std::function<QCoro::Task<>(SetlistController&, SetlistPtr)>;

// Name, rows and checklist ("*" = done) in one line.
QString describe(const Setlist& s)
{
    // Labels are joined in list order, so a moved or lost task changes the text. An empty
    // checklist still leaves the second separator at the end.
    QStringList tasks;
    for (const ChecklistTask& t : s.checklist)
        tasks.append(t.label + (t.done ? QStringLiteral("*") : QString()));
    return s.name + QStringLiteral(" | ") + rowsOf(s) + QStringLiteral(" | ") + tasks.join(QLatin1Char(' '));
}

// s9 is in the library but in no row of g1, which lets the cases use it both as the new song and
// as the absent one.
class SetlistOps : public SetlistTest
{
protected:
    // Called once per case, not once per test. The cases count saves from zero, so they rely on
    // loaded() giving them an empty save record as well as new setlists.
    SetlistController& friday()
    {
        // Four rows: s1 with a cue at 0, a note at 1, s2 already played at 2, plain s3 at 3. Index
        // 4 is therefore the first one past the end.
        Setlist g = gig("g1", "Friday",
                        {songRow("s1", false, "Capo 2"), noteRow("Break"), songRow("s2", true), songRow("s3")});
        // One open and one finished task, so toggling index 1 must clear a mark, and index 2 is
        // already out of range.
        g.checklist = {{.label = "Guitar"}, {.label = "Cables", .done = true}};
        // The second setlist is not touched by the cases. It is there to show that a save carries
        // the neighbours along.
        return loaded({song("s1", "One"), song("s2", "Two"), song("s3", "Three"), song("s9", "Nine")},
                      {g, gig("g2", "Other", {songRow("s1")})});
    }
};

// The state of g1 before an operation, in the notation of describe: {cue}, [note], + for a played
// row, * for a finished task. Cases that must change nothing expect this text, so it has to be
// kept in step with friday().
const QString kFriday = QStringLiteral("Friday | s1{Capo 2} [Break] s2+ s3 | Guitar Cables*");

// An index outside the rows or tasks makes an operation do nothing, with no signal and no save.
// Only insertItem clamps instead: 99 lands behind s3 and -5 lands in front of s1.
TEST_F(SetlistOps, EachRowAndChecklistOperationChangesNotifiesAndWritesOrDoesNothingAtAll)
{
    struct Case {
        const char* name;
        // Takes the controller as an argument because a different set of records is loaded for
        // each case, after the table has been built.
        Op op;
        QString after; // of g1
        // This is not the same as "the text changed": removing or marking the absent s9 leaves the
        // rows as they were, yet still notifies and saves once.
        bool writes;   // also: notifies once; otherwise neither
    };
    // The target of reorderItems is the row's index in the finished list: moving 0 to 3 puts s1
    // last, and moving 3 to 1 puts s3 directly behind s1. A target of 4 is refused, not clamped. A
    // song already in the setlist is neither added nor inserted again. Texts are trimmed before
    // they are stored or compared, so " guitar" counts as the existing "Guitar" and a task of
    // blanks is dropped.
    const Case cases[] = {
        {"add present song", [](auto& c, auto g) { return c.addSongToSetlist(g, "s1"); }, kFriday, false},
        {"add new song", [](auto& c, auto g) { return c.addSongToSetlist(g, "s9"); },
         "Friday | s1{Capo 2} [Break] s2+ s3 s9 | Guitar Cables*", true},
        {"remove absent song", [](auto& c, auto g) { return c.removeSongFromSetlist(g, "s9"); }, kFriday, true},
        {"remove song", [](auto& c, auto g) { return c.removeSongFromSetlist(g, "s2"); },
         "Friday | s1{Capo 2} [Break] s3 | Guitar Cables*", true},
        {"add note", [](auto& c, auto g) { return c.addNoteToSetlist(g, "  Tune up \n"); },
         "Friday | s1{Capo 2} [Break] s2+ s3 [Tune up] | Guitar Cables*", true},
        {"update note", [](auto& c, auto g) { return c.updateItemNote(g, 1, " Break 20 min "); },
         "Friday | s1{Capo 2} [Break 20 min] s2+ s3 | Guitar Cables*", true},
        {"update note past the end", [](auto& c, auto g) { return c.updateItemNote(g, 4, "x"); }, kFriday, false},
        {"update note before the start", [](auto& c, auto g) { return c.updateItemNote(g, -1, "x"); }, kFriday,
         false},
        {"insert beyond the end", [](auto& c, auto g) { return c.insertItem(g, 99, songRow("s9", true)); },
         "Friday | s1{Capo 2} [Break] s2+ s3 s9+ | Guitar Cables*", true},
        {"insert before the start", [](auto& c, auto g) { return c.insertItem(g, -5, noteRow("Intro")); },
         "Friday | [Intro] s1{Capo 2} [Break] s2+ s3 | Guitar Cables*", true},
        {"insert present song", [](auto& c, auto g) { return c.insertItem(g, 0, songRow("s3")); }, kFriday, false},
        {"remove row", [](auto& c, auto g) { return c.removeItemAt(g, 1); },
         "Friday | s1{Capo 2} s2+ s3 | Guitar Cables*", true},
        {"remove row past the end", [](auto& c, auto g) { return c.removeItemAt(g, 4); }, kFriday, false},
        {"reorder down", [](auto& c, auto g) { return c.reorderItems(g, 0, 3); },
         "Friday | [Break] s2+ s3 s1{Capo 2} | Guitar Cables*", true},
        {"reorder up", [](auto& c, auto g) { return c.reorderItems(g, 3, 1); },
         "Friday | s1{Capo 2} s3 [Break] s2+ | Guitar Cables*", true},
        {"reorder from past the end", [](auto& c, auto g) { return c.reorderItems(g, 5, 0); }, kFriday, false},
        {"reorder to past the end", [](auto& c, auto g) { return c.reorderItems(g, 0, 4); }, kFriday, false},
        {"reorder from before the start", [](auto& c, auto g) { return c.reorderItems(g, -1, 0); }, kFriday, false},
        {"cue", [](auto& c, auto g) { return c.setItemCue(g, 3, "  Capo 3 "); },
         "Friday | s1{Capo 2} [Break] s2+ s3{Capo 3} | Guitar Cables*", true},
        {"cue past the end", [](auto& c, auto g) { return c.setItemCue(g, 4, "x"); }, kFriday, false},
        {"mark played", [](auto& c, auto g) { return c.markPlayed(g, "s3"); },
         "Friday | s1{Capo 2} [Break] s2+ s3+ | Guitar Cables*", true},
        {"mark unplayed", [](auto& c, auto g) { return c.markPlayed(g, "s2", false); },
         "Friday | s1{Capo 2} [Break] s2 s3 | Guitar Cables*", true},
        {"mark absent song", [](auto& c, auto g) { return c.markPlayed(g, "s9"); }, kFriday, true},
        {"rename", [](auto& c, auto g) { return c.renameSetlist(g, "  Saturday  "); },
         "Saturday | s1{Capo 2} [Break] s2+ s3 | Guitar Cables*", true},
        {"add task", [](auto& c, auto g) { return c.addChecklistTask(g, " Spare strings "); },
         "Friday | s1{Capo 2} [Break] s2+ s3 | Guitar Cables* Spare strings", true},
        {"add task of another case", [](auto& c, auto g) { return c.addChecklistTask(g, " guitar"); }, kFriday,
         false},
        {"add blank task", [](auto& c, auto g) { return c.addChecklistTask(g, "  "); }, kFriday, false},
        {"toggle task", [](auto& c, auto g) { return c.toggleChecklistTask(g, 1); },
         "Friday | s1{Capo 2} [Break] s2+ s3 | Guitar Cables", true},
        {"toggle task past the end", [](auto& c, auto g) { return c.toggleChecklistTask(g, 2); }, kFriday, false},
        {"remove task", [](auto& c, auto g) { return c.removeChecklistTask(g, 0); },
         "Friday | s1{Capo 2} [Break] s2+ s3 | Cables*", true},
        {"remove task before the start", [](auto& c, auto g) { return c.removeChecklistTask(g, -1); }, kFriday,
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetlistController& c = friday();
        // Created after loading, so that only signals sent by the operation itself are counted.
        QSignalSpy changed(&c, &SetlistController::changed);
        // The operation is given the held setlist, as a screen would pass it, and has finished,
        // write included, when await returns.
        await(k.op(c, c.setlistById("g1")));
        EXPECT_EQ(str(describe(*c.setlistById("g1"))), str(k.after));
        EXPECT_EQ(changed.count(), k.writes ? 1 : 0);
        // An assertion that stops the test, because the block below indexes into the first save
        // and would read outside an empty list.
        ASSERT_EQ(setlistStore.saves().size(), k.writes ? 1 : 0);
        if (k.writes) {
            // What was written must match what is held: a save taken before the change would pass
            // the count but fail here.
            EXPECT_EQ(str(describe(setlistStore.saves()[0][0])), str(k.after));
            EXPECT_EQ(str(rowsOf(setlistStore.saves()[0][1])), "s1"); // the whole list
        }
        // Even adding or marking a song changes only the setlist, so the song store must stay
        // unwritten.
        EXPECT_TRUE(songStore.saves().isEmpty());
    }
}

TEST_F(SetlistOps, UpdatingANoteKeepsEverythingElseOfTheRow)
{
    // The fields shown here are set to something other than their defaults, so that an update
    // which rebuilt the row from its note would lose data visibly. The row also holds a song,
    // which shows that a note is not limited to pure note rows.
    Setlist g = gig("g1", "Friday", {SetlistItem{.songId = "s1",
                                                 .played = true,
                                                 .cue = "cue",
                                                 .liveRecordings = {recording("a.m4a")},
                                                 .liveNotes = "notes"}});
    SetlistController& c = loaded({song("s1")}, {g});
    await(c.updateItemNote(c.setlistById("g1"), 0, "  now a note "));
    // The expected row is the local original with one field replaced. Comparing complete rows also
    // catches a side effect on a field that has no check of its own.
    SetlistItem expected = g.items[0];
    expected.note = "now a note";
    EXPECT_EQ(c.setlistById("g1")->items[0], expected);
}

// The live sheet saves 900 ms after typing and again on closing, by row index: a row moved or
// removed meanwhile must not get another song's notes.
TEST_F(SetlistOps, LiveSheetOperationsWithAnExpectedSongActOnlyOnThatSongsRow)
{
    const AudioAttachment take = recording("take.m4a", "Take 1");
    struct Case {
        const char* name;
        Op op;
        // Decides all the checks of a case: one signal, one save and new notes, or no signal, no
        // save and equal rows.
        bool applies;
    };
    // The last argument names the song the caller believes to be in the row. Without it the index
    // alone decides. With it, row 0 holds s1, so "s2" is refused; row 1 is a note and holds no
    // song; index 3 lies behind the three rows. Row 2 holds s2, so removing or renaming its
    // recording under the name of s1 is refused too.
    const Case cases[] = {
        {"notes, no expectation", [](auto& c, auto g) { return c.setLiveNotes(g, 0, " loud "); }, true},
        {"notes, the expected song", [](auto& c, auto g) { return c.setLiveNotes(g, 0, " loud ", "s1"); }, true},
        {"notes, another song now", [](auto& c, auto g) { return c.setLiveNotes(g, 0, " loud ", "s2"); }, false},
        {"notes, a note row now", [](auto& c, auto g) { return c.setLiveNotes(g, 1, " loud ", "s1"); }, false},
        {"notes, past the end", [](auto& c, auto g) { return c.setLiveNotes(g, 3, " loud ", "s1"); }, false},
        {"add recording, another song",
         [take](auto& c, auto g) { return c.addLiveRecording(g, 0, take, QStringLiteral("s2")); }, false},
        {"remove recording, another song",
         [take](auto& c, auto g) { return c.removeLiveRecording(g, 2, take, QStringLiteral("s1")); }, false},
        {"rename recording, another song",
         [take](auto& c, auto g) { return c.renameLiveRecording(g, 2, take, "x", QStringLiteral("s1")); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Setlist g = gig("g1", "Friday", {songRow("s1"), noteRow("Break"), songRow("s2")});
        // The recording sits in row 2, so that a removal or rename that ignored the expected song
        // would find something to change.
        g.items[2].liveRecordings = {take};
        SetlistController& c = loaded({song("s1"), song("s2")}, {g});
        QSignalSpy changed(&c, &SetlistController::changed);
        await(k.op(c, c.setlistById("g1")));
        EXPECT_EQ(changed.count(), k.applies ? 1 : 0);
        EXPECT_EQ(setlistStore.saves().size(), k.applies ? 1 : 0);
        // The cases that apply are both notes on row 0, which is why one fixed check is enough. A
        // case that applies to a recording would need a check of its own.
        if (k.applies) {
            EXPECT_EQ(c.setlistById("g1")->items[0].liveNotes, "loud");
        } else {
            // Compares all rows with the local copy, so a write that landed in another row is
            // noticed too.
            EXPECT_EQ(c.setlistById("g1")->items, g.items);
        }
    }
}

TEST_F(SetlistOps, LiveRecordingsAreAddedRemovedByIdAndRenamedKeepingTheirData)
{
    const AudioAttachment a = recording("a.m4a", "First");
    const AudioAttachment b = recording("b.m4a", "Second");
    SetlistController& c = loaded({song("s1")}, {gig("g1", "Friday", {songRow("s1")})});
    // The same pointer is read after each step, so the test also shows that the operations change
    // the held object in place.
    const SetlistPtr g = c.setlistById("g1");

    await(c.addLiveRecording(g, 0, a, QStringLiteral("s1")));
    // Without an expected song the recording is added by index alone, behind the one already
    // there.
    await(c.addLiveRecording(g, 0, b));
    await(c.renameLiveRecording(g, 0, b, "  Encore "));
    // The label is stored trimmed, as "Encore". Comparing with a copy of b that differs only in
    // its label shows that the rest of the recording was kept.
    EXPECT_EQ(g->items[0].liveRecordings, QList<AudioAttachment>({a, b.copyWith("Encore")}));

    // Removal matches the id, not the label.
    await(c.removeLiveRecording(g, 0, a.copyWith("renamed elsewhere")));
    EXPECT_EQ(g->items[0].liveRecordings, QList<AudioAttachment>({b.copyWith("Encore")}));
    // Two additions, one rename and one removal make four saves.
    EXPECT_EQ(setlistStore.saves().size(), 4);

    // A recording no longer in the row: nothing renamed, nothing written.
    QSignalSpy changed(&c, &SetlistController::changed);
    // a was removed above, so this rename has no target although row 0 still exists.
    await(c.renameLiveRecording(g, 0, a, "Gone"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(setlistStore.saves().size(), 4);
}

TEST_F(SetlistOps, CopiesFollowTheCopyRulesOfEachKind)
{
    // The blanks around the name tell the copy kinds apart: the duplicate appends " (copy)" to the
    // name as it stands, giving "  Friday  (copy)" with two blanks inside, while the template
    // stores the trimmed "Friday".
    Setlist source = gig("g1", "  Friday ", {songRow("s1", true, "Capo 2"), noteRow("Break"), songRow("s2")});
    source.items[0].liveNotes = "great";
    source.items[0].liveRecordings = {recording("a.m4a")};
    source.date = day(14);
    source.venue = "Club";
    source.address = "Main Road";
    source.fee = 150;
    source.paid = true;
    source.notes = "load in at 6";
    source.rating = 4;
    source.finished = true;
    source.isSample = true;
    source.targetMinutes = 45;
    source.checklist = {{.label = "Guitar"}};
    SetlistController& c = loaded({song("s1"), song("s2")}, {source});
    // Moved before the copies are made, so that createdAt has to come from the clock at copy time.
    clock.setNow(day(20));

    const SetlistPtr g = c.setlistById("g1");
    // The three copies are made from the same source one after another, so a copy that altered its
    // source would also spoil the next one.
    const SetlistPtr dup = await(c.duplicateSetlist(g));
    const SetlistPtr tmpl = await(c.saveAsTemplate(g));
    const SetlistPtr made = await(c.createGigFromTemplate("  Saturday ", g));
    // The pointers are dereferenced for each field below, so a missing copy has to end the test
    // here.
    ASSERT_TRUE(dup && tmpl && made);

    // One getter with the expected text for each of the three kinds. A new setlist field needs one
    // more entry here to have its copy rule checked.
    struct Field {
        const char* name;
        std::function<QString(const Setlist&)> get;
        QString duplicate, asTemplate, fromTemplate;
    };
    // Prints an absent value as "none", which keeps it apart from a stored 0.
    const auto opt = [](const auto& v) { return v ? QString::number(*v) : QStringLiteral("none"); };
    const auto yes = [](bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); };
    // Venue and address survive only in a duplicate. The target length, the rows and their cues
    // survive in all three kinds. What belongs to one evening is dropped: date, fee, rating,
    // notes, checklist and played marks, so the source row s1{Capo 2}+ is copied as s1{Capo 2}.
    const Field fields[] = {
        {"name", [](const Setlist& s) { return s.name; }, "  Friday  (copy)", "Friday", "Saturday"},
        {"isTemplate", [&](const Setlist& s) { return yes(s.isTemplate); }, "no", "yes", "no"},
        {"venue, address", [](const Setlist& s) { return s.venue + "/" + s.address; }, "Club/Main Road", "/", "/"},
        {"targetMinutes", [&](const Setlist& s) { return opt(s.targetMinutes); }, "45", "45", "45"},
        {"date", [](const Setlist& s) { return s.date ? s.date->toIsoString() : QStringLiteral("none"); }, "none",
         "none", "none"},
        {"fee, rating", [&](const Setlist& s) { return opt(s.fee) + "/" + opt(s.rating); }, "none/none",
         "none/none", "none/none"},
        {"paid, finished, isSample",
         [&](const Setlist& s) { return yes(s.paid) + yes(s.finished) + yes(s.isSample); }, "nonono", "nonono",
         "nonono"},
        {"notes, checklist",
         [](const Setlist& s) { return s.notes + "/" + QString::number(s.checklist.size()); }, "/0", "/0", "/0"},
        {"rows", [](const Setlist& s) { return rowsOf(s); }, "s1{Capo 2} [Break] s2", "s1{Capo 2} [Break] s2",
         "s1{Capo 2} [Break] s2"},
        {"live notes, recordings",
         [](const Setlist& s) {
             // Row 0 is the one that had live notes and a recording in the source, so "/0" means
             // that both were left behind.
             return s.items[0].liveNotes + "/" + QString::number(s.items[0].liveRecordings.size());
         },
         "/0", "/0", "/0"},
        {"createdAt", [](const Setlist& s) { return s.createdAt.toIsoString(); }, day(20).toIsoString(),
         day(20).toIsoString(), day(20).toIsoString()},
    };
    for (const Field& f : fields) {
        EXPECT_EQ(str(f.get(*dup)), str(f.duplicate)) << "duplicateSetlist: " << f.name;
        EXPECT_EQ(str(f.get(*tmpl)), str(f.asTemplate)) << "saveAsTemplate: " << f.name;
        EXPECT_EQ(str(f.get(*made)), str(f.fromTemplate)) << "createGigFromTemplate: " << f.name;
    }
    // A set drops duplicates, so four entries prove that no copy shares an id with the source or
    // with another copy.
    EXPECT_EQ(QSet<QString>({g->id, dup->id, tmpl->id, made->id}).size(), 4);
    // Appended in call order; the source is untouched.
    EXPECT_EQ(c.heldSetlists(), RecordList<Setlist>({g, dup, tmpl, made}));
    EXPECT_EQ(*g, source);
    // The store must have received the copies in the same order as the held list.
    EXPECT_EQ(idsOf(setlistStore.records()), idsOf(c.heldSetlists()));
}

TEST_F(SetlistOps, ABlankNamedGigSavedAsReusableIsNamedSetlist)
{
    // Three blanks trim to nothing, and the fallback name is then used in place of an empty one.
    SetlistController& c = loaded({}, {gig("g1", "   ")});
    EXPECT_EQ(await(c.saveAsTemplate(c.setlistById("g1")))->name, "Setlist");
}

TEST_F(SetlistOps, CreatingASetlistTrimsTheNameAndStampsNow)
{
    SetlistController& c = loaded();
    // The second argument makes the new setlist a template.
    const SetlistPtr s = await(c.createSetlist("  Acoustic  ", true));
    EXPECT_EQ(s->name, "Acoustic");
    EXPECT_TRUE(s->isTemplate);
    EXPECT_FALSE(s->date);
    EXPECT_TRUE(s->items.isEmpty());
    // The clock is not moved in this test, so day 10 is the time the fixture starts with.
    EXPECT_EQ(s->createdAt, day(10));
    ASSERT_EQ(setlistStore.saves().size(), 1);
    // The store got exactly the returned setlist and nothing else.
    EXPECT_EQ(setlistStore.saves()[0], QList<Setlist>({*s}));
}

TEST_F(SetlistOps, GigDetailsClampTheRatingTrimTextsAndChangePaidOnlyWhenGiven)
{
    struct Case {
        // An absent rating clears the stored one, unlike an absent paid flag, which leaves the
        // stored flag alone.
        std::optional<qint64> rating;
        std::optional<bool> paid;
        std::optional<qint64> storedRating;
        bool storedPaid;
    };
    // A rating of 9 is lowered to 5 and -3 is raised to 1, but 0 means no rating and is not raised
    // to 1. The first and third case leave paid out and keep the stored true.
    const Case cases[] = {
        {9, std::nullopt, 5, true}, {0, false, std::nullopt, false}, {std::nullopt, std::nullopt, std::nullopt, true},
        {-3, true, 1, true},        {3, false, 3, false},
    };
    for (const Case& k : cases) {
        // The setlist starts with values that differ from the expected ones, so a field that is
        // merely left alone does not pass for one that was cleared.
        Setlist g = gig("g1", "Friday");
        g.paid = true;
        g.rating = 2;
        g.fee = 80;
        g.date = day(3);
        SetlistController& c = loaded({}, {g});
        // An absent fee clears the stored 80. The texts lose blanks and line breaks at both ends.
        await(c.setGigDetails(c.setlistById("g1"), {.date = day(14),
                                                    .venue = " Club ",
                                                    .address = " Main Road\n",
                                                    .fee = std::nullopt,
                                                    .notes = "  bring cables ",
                                                    .rating = k.rating,
                                                    .paid = k.paid}));
        const Setlist& s = *c.setlistById("g1");
        // The given rating is printed on failure to identify the case, with -99 standing for none.
        EXPECT_EQ(s.rating, k.storedRating) << k.rating.value_or(-99);
        EXPECT_EQ(s.paid, k.storedPaid);
        EXPECT_EQ(s.date, day(14));
        EXPECT_FALSE(s.fee);
        EXPECT_EQ(s.venue + "|" + s.address + "|" + s.notes, "Club|Main Road|bring cables");
        // The details are stored in a single write, however many of them changed.
        EXPECT_EQ(setlistStore.saves().size(), 1);
    }
}

TEST_F(SetlistOps, SaveSongStampsAndAppendsANewSongOnce)
{
    SetlistController& c = loaded({song("s1", "One")});
    // This song is not in the library yet, and saveSong takes in this very object.
    auto fresh = std::make_shared<Song>(cover("c1", "New"));
    await(c.saveSong(fresh));
    // The second save happens a day later, so a stamp set only on the first save would be noticed.
    clock.setNow(day(11));
    await(c.saveSong(fresh));
    // The second call finds the song and must not append it again.
    EXPECT_EQ(c.heldSongs(), RecordList<Song>({c.songById("s1"), fresh}));
    EXPECT_EQ(fresh->updatedAt, day(11));
    ASSERT_EQ(songStore.saves().size(), 2);
    EXPECT_EQ(idsOf(songStore.records()), QStringList({"s1", "c1"}));
    EXPECT_EQ(songStore.records()[1].updatedAt, day(11));
}

// After a reload (a restore from the cloud or a backup) open screens still hold the old objects.
TEST_F(SetlistOps, RecordsHeldFromBeforeAReloadStillReachTheHeldOnes)
{
    // s1 is the second song but stands in the first row, so its place in the library and its place
    // in the setlist can be checked separately.
    SetlistController& c =
        loaded({song("s0", "Zero"), song("s1", "One")}, {gig("g1", "Friday", {songRow("s1"), songRow("s0")})});
    const std::shared_ptr<Song> oldSong = c.songById("s1");
    const SetlistPtr oldGig = c.setlistById("g1");
    await(c.load());
    // Pointers are compared here: if the reload had kept the old object, the rest of the test
    // would prove nothing.
    ASSERT_NE(c.songById("s1"), oldSong);

    // The editor's stale song carries the edit into the library at the song's place.
    oldSong->title = "One (edited)";
    await(c.saveSong(oldSong));
    // The stale object replaces the reloaded one at index 1. Appending it instead would leave two
    // songs with the id s1.
    EXPECT_EQ(c.heldSongs(), RecordList<Song>({c.songById("s0"), oldSong}));
    EXPECT_EQ(songStore.records()[1].title, "One (edited)");

    // A stale setlist's operations act on the held setlist of that id.
    await(c.markPlayed(oldGig, "s1"));
    // Rows s1+ s0 become s0 s1+. Both calls pass the old pointer, while the result is read from
    // the setlist now held.
    await(c.reorderItems(oldGig, 1, 0));
    EXPECT_EQ(rowsOf(*c.setlistById("g1")), "s0 s1+");
    EXPECT_EQ(rowsOf(setlistStore.records()[0]), "s0 s1+");

    // A setlist that is no longer held: nothing at all.
    const auto writes = setlistStore.saves().size();
    const SetlistPtr gone = std::make_shared<Setlist>(gig("gone", "Gone", {songRow("s1")}));
    QSignalSpy changed(&c, &SetlistController::changed);
    await(c.markPlayed(gone, "s1"));
    await(c.addNoteToSetlist(gone, "x"));
    // With no held setlist to copy, the result is a null pointer.
    EXPECT_FALSE(await(c.duplicateSetlist(gone)));
    await(c.deleteSetlist(gone));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(setlistStore.saves().size(), writes);
    EXPECT_EQ(rowsOf(*gone), "s1");
    // Deleting a setlist that is not held must not leave a trash entry that could later be
    // restored.
    EXPECT_FALSE(QFileInfo::exists(trashFile("gone")));
}

TEST_F(SetlistOps, AFailedWriteFailsItsOperationButMemoryKeepsTheChangeForTheNextWrite)
{
    SetlistController& c = loaded({}, {gig("g1", "Friday")});
    const SetlistPtr g = c.setlistById("g1");
    // Only the next save fails, so the second operation below can write again.
    setlistStore.failNextSave(std::make_exception_ptr(std::runtime_error("disk full")));
    QSignalSpy changed(&c, &SetlistController::changed);
    // The store's own exception reaches the caller through the awaited task.
    EXPECT_THROW(await(c.setPaid(g, true)), std::runtime_error);
    // The change is not rolled back, and the signal was sent once in spite of the failure, so
    // screens show what memory holds.
    EXPECT_TRUE(g->paid);
    EXPECT_EQ(changed.count(), 1);

    await(c.setTargetMinutes(g, 45));
    // A save carries the full setlist, so the payment that failed to be written arrives together
    // with the target length.
    EXPECT_TRUE(setlistStore.records()[0].paid);
    EXPECT_EQ(setlistStore.records()[0].targetMinutes, 45);
}

} // namespace
