/*
 * Drives the performance controller against a store whose loads and saves the tests can hold or
 * fail, a clock they move by hand, and real recording files. A test seeds records, loads them,
 * runs an operation to its end with await, then compares the objects in memory, the last saved
 * list, the change signal and the files on disk. Memory changes and notifies first and the write
 * follows, so a failed write can leave memory ahead of the store. Recordings that are no longer
 * used are deleted only after a delay, which is what lets a restore bring them back.
 */
#include "performance_fixture.h"

#include <functional>

namespace demotest {
namespace {

// ---- what each operation stamps, notifies and writes

template<class T>
QCoro::Task<> dropResult(QCoro::Task<T> task)
{
    // Some operations answer an index, a name or a new object. Awaiting and dropping the answer
    // gives them the one signature the table needs, while exceptions still pass through.
    co_await std::move(task);
}

using Op = std::function<QCoro::Task<>(PerformanceController&, ProjectPtr, TrackPtr)>;

// One operation with its expected side effects. The three flags are independent: a drag step
// notifies without writing, and a mute writes without stamping.
struct EffectRow {
    const char* name;
    Op op;
    // Whether updatedAt of the held project becomes the clock's present time, which also decides
    // its place in the shown list.
    bool stamped;
    bool notified;
    bool written;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EffectRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const EffectRow& row, std::ostream* os) { *os << row.name; }

// The same take is stored in the project and passed to the operations, so deleting, restoring and
// renaming find it by its id.
const AudioAttachment kTake = take(QStringLiteral("k1"), QStringLiteral("t.wav"), QStringLiteral("Take"));

// Its id n1 equals the sourceNoteId set in the test body, which makes the project count as linked.
// Its title differs from the stored one, so a sync has something to change.
Note linkedNote()
{
    return Note{.id = QStringLiteral("n1"), .title = QStringLiteral("New"), .lyrics = QStringLiteral("la")};
}

// Each row becomes a test of its own with a fresh fixture, so the order of rows does not matter.
// An operation on something that is not held, or with an index outside its list, must do none of
// the three things.
const EffectRow kEffectRows[] = {
    {"load", [](auto& c, auto, auto) { return c.load(); }, false, true, false},
    {"setFinished", [](auto& c, auto p, auto) { return c.setFinished(p, true); }, false, true, true},
    {"restoreProject_held", [](auto& c, auto p, auto) { return c.restoreProject(p); }, false, true, true},
    {"saveProject_held", [](auto& c, auto p, auto) { return c.saveProject(p); }, true, true, true},
    {"saveProject_not_held",
     [](auto& c, auto p, auto) {
         // A copy under an id the controller does not hold: saving it must not add it to the list.
         auto other = std::make_shared<PerformanceProject>(*p);
         other->id = QStringLiteral("elsewhere");
         return c.saveProject(other);
     },
     false, false, false},
    {"syncFromNote_linked", [](auto& c, auto, auto) { return c.syncFromNote(linkedNote()); }, false, true, true},
    {"syncFromNote_nothing",
     [](auto& c, auto, auto) { return c.syncFromNote(Note{.id = QStringLiteral("n9"), .title = QStringLiteral("X")}); },
     false, false, false},
    {"addTake",
     [](auto& c, auto p, auto) { return c.addTake(p, take(QStringLiteral("k2"), QStringLiteral("u.wav"))); }, true,
     true, true},
    {"deleteTake", [](auto& c, auto p, auto) { return dropResult(c.deleteTake(p, kTake)); }, false, true, true},
    {"restoreTake", [](auto& c, auto p, auto) { return c.restoreTake(p, kTake, 0); }, false, true, true},
    {"renameTake", [](auto& c, auto p, auto) { return c.renameTake(p, kTake, QStringLiteral("x")); }, false, true,
     true},
    {"renameTake_not_held",
     [](auto& c, auto p, auto) {
         // The file name equals that of the held take and only the id differs, so this row also
         // shows that takes are matched by id.
         return c.renameTake(p, take(QStringLiteral("k9"), QStringLiteral("t.wav")), QStringLiteral("x"));
     },
     false, false, false},
    {"addTrack",
     [](auto& c, auto p, auto) { return c.addTrack(p, layer(QStringLiteral("t9"), QStringLiteral("b.wav"))); }, true,
     true, true},
    {"addTrackFromTake", [](auto& c, auto p, auto) { return dropResult(c.addTrackFromTake(p, kTake)); }, true, true,
     true},
    {"duplicateTrack", [](auto& c, auto p, auto t) { return dropResult(c.duplicateTrack(p, t)); }, true, true, true},
    {"replaceTrackAudio",
     [](auto& c, auto p, auto t) { return c.replaceTrackAudio(p, t, QStringLiteral("b.wav"), 10); }, true, true,
     true},
    {"setTrackEffects",
     [](auto& c, auto p, auto t) { return c.setTrackEffects(p, t, TrackEffects{.reverb = 0.5}); }, true, true, true},
    {"setTrackEnhance", [](auto& c, auto p, auto t) { return c.setTrackEnhance(p, t, true); }, true, true, true},
    {"setAllEnhance", [](auto& c, auto p, auto) { return c.setAllEnhance(p, true); }, true, true, true},
    {"swapTrackTake", [](auto& c, auto p, auto t) { return c.swapTrackTake(p, t, 0, 10); }, true, true, true},
    {"swapTrackTake_outside", [](auto& c, auto p, auto t) { return c.swapTrackTake(p, t, 1, 10); }, false, false,
     false},
    {"setTrackOffset", [](auto& c, auto, auto t) { return c.setTrackOffset(t, 700); }, false, true, true},
    {"setTrackMuted", [](auto& c, auto, auto t) { return c.setTrackMuted(t, true); }, false, true, true},
    {"renameTrack", [](auto& c, auto, auto t) { return c.renameTrack(t, QStringLiteral("Keys")); }, false, true,
     true},
    {"setTrackShape", [](auto& c, auto, auto t) { return c.setTrackShape(t, 1, 2, 3, 4); }, false, true, true},
    {"deleteTrack", [](auto& c, auto p, auto t) { return dropResult(c.deleteTrack(p, t)); }, false, true, true},
    {"restoreTrack_held", [](auto& c, auto p, auto t) { return c.restoreTrack(p, t, 0); }, false, true, true},
    {"setTrackPan", [](auto& c, auto, auto t) { return c.setTrackPan(t, 0.5); }, false, true, true},
    {"setTrackPan_drag", [](auto& c, auto, auto t) { return c.setTrackPan(t, 0.5, false); }, false, true, false},
    {"setTrackVolume", [](auto& c, auto, auto t) { return c.setTrackVolume(t, 0.5); }, false, true, true},
    {"setTrackVolume_drag", [](auto& c, auto, auto t) { return c.setTrackVolume(t, 0.5, false); }, false, true,
     false},
};

class SideEffects : public DemoTest, public ::testing::WithParamInterface<EffectRow> {};

TEST_P(SideEffects, StampNotifyAndWriteAsListed)
{
    const EffectRow& row = GetParam();
    // One project carries all that the rows touch: a layer with one previous take, a note link and
    // a take. With a single previous take, index 0 is valid for swapTrackTake and index 1 is just
    // outside.
    PerformanceProject stored = demo(QStringLiteral("p1"), QStringLiteral("Old"),
                                     {layer(QStringLiteral("t1"), QStringLiteral("a.wav"))});
    stored.tracks[0]->previousTakes = {QStringLiteral("a0.wav")};
    stored.sourceNoteId = QStringLiteral("n1");
    stored.takes = {kTake};
    PerformanceController& c = loaded({stored});
    // Operations that copy audio, such as duplicateTrack and addTrackFromTake, need these files on
    // disk.
    record(QStringLiteral("a.wav"));
    record(QStringLiteral("t.wav"));
    const ProjectPtr p = c.byId(QStringLiteral("p1"));
    const TrackPtr t = p->tracks[0];
    // The baseline and the spy come after the first load, so only what the row's operation does is
    // counted.
    const qsizetype savesBefore = store.saves().size();
    QSignalSpy changed(&c, &PerformanceController::changed);

    await(row.op(c, p, t));

    // Comparing with == checks both directions: a row that should not stamp fails if the time did
    // change.
    EXPECT_EQ(p->updatedAt == clock.now(), row.stamped);
    EXPECT_EQ(changed.count() > 0, row.notified);
    EXPECT_EQ(store.saves().size() > savesBefore, row.written);
    if (row.written) {
        // Both sides must agree in full, so a write started before the change was made would be
        // caught.
        EXPECT_EQ(lastSave(), held()) << "the write holds the change";
    }
}

// GoogleTest accepts only letters, digits and underscores in these suffixes and wants each one
// once, so a new row's name has to follow that.
INSTANTIATE_TEST_SUITE_P(Table, SideEffects, ::testing::ValuesIn(kEffectRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DemoTest, NewProjectsAreMadeNowAndListedNewestFirst)
{
    PerformanceController& c = loaded({demo(QStringLiteral("old"))});
    QSignalSpy changed(&c, &PerformanceController::changed);
    const ProjectPtr made = await(c.createProject(QStringLiteral("T"), QStringLiteral("L"),
                                                  {.artist = QStringLiteral("A"), .bpm = 90, .isSample = true,
                                                   .sourceNoteId = QStringLiteral("n1")}));
    EXPECT_EQ(made->createdAt, clock.now());
    EXPECT_EQ(made->updatedAt, clock.now());
    // A UUID in text without braces is 32 hex digits and 4 hyphens, 36 characters.
    EXPECT_EQ(made->id.size(), 36);
    EXPECT_EQ(made->artist, "A");
    EXPECT_EQ(made->bpm, 90);
    EXPECT_TRUE(made->isSample);
    EXPECT_EQ(made->sourceNoteId, "n1");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(c.byId(made->id), made) << "the held object is handed out";
    // The store keeps the order of creation with new projects at the end, while projects() sorts
    // the newest to the front.
    EXPECT_EQ(idsOf(store.lastSaved()), QStringList({"old", made->id}));
    EXPECT_EQ(idsOf(c.projects()), QStringList({made->id, "old"}));
}

TEST_F(DemoTest, OnlyStampingOperationsMoveAProjectToTheFront)
{
    PerformanceProject a = demo(QStringLiteral("a"), {}, {layer(QStringLiteral("ta"), QStringLiteral("a.wav"))});
    PerformanceProject b = demo(QStringLiteral("b"));
    // With b a day later than a, the shown list starts as b, a, the reverse of the stored order.
    // Any change of place is then easy to see.
    a.updatedAt = day(2);
    b.updatedAt = day(3);
    PerformanceController& c = loaded({a, b});
    ASSERT_EQ(idsOf(c.projects()), QStringList({"b", "a"}));

    await(c.setTrackOffset(c.byId("a")->tracks[0], 500));
    await(c.setFinished(c.byId("a"), true));
    EXPECT_EQ(idsOf(c.projects()), QStringList({"b", "a"}));
    // Offset and finished are written without a stamp and leave the order alone. Saving sets
    // updatedAt to the present, which puts a ahead of b.
    await(c.saveProject(c.byId("a")));
    EXPECT_EQ(idsOf(c.projects()), QStringList({"a", "b"}));
    EXPECT_EQ(idsOf(c.heldProjects()), QStringList({"a", "b"})) << "the stored order is not the shown one";
}

// ---- layers and takes

TEST_F(DemoTest, ReplacingAudioKeepsTwoPreviousTakesAndDeletesTheOldestLater)
{
    PerformanceController& c = loaded({demo("p", {}, {layer("t", "A.wav")})});
    for (const char* name : {"A.wav", "B.wav", "C.wav", "D.wav"})
        record(QString::fromLatin1(name));
    const ProjectPtr p = c.byId("p");
    const TrackPtr t = p->tracks[0];
    await(audio.folder());

    // The list of previous takes grows from the front: after B it is A, after C it is B, A, and
    // after D it would be C, B, A. Two are kept, so A drops out and its file is put up for
    // deletion.
    await(c.replaceTrackAudio(p, t, QStringLiteral("B.wav"), 2));
    await(c.replaceTrackAudio(p, t, QStringLiteral("C.wav"), 3));
    await(c.replaceTrackAudio(p, t, QStringLiteral("D.wav"), 4));
    EXPECT_EQ(t->fileName, "D.wav");
    EXPECT_EQ(t->durationMs, 4);
    EXPECT_EQ(t->previousTakes, QStringList({"C.wav", "B.wav"}));
    EXPECT_EQ(store.lastSaved()[0].tracks[0]->previousTakes, QStringList({"C.wav", "B.wav"}));
    // The deletion is due 12,000 ms after A dropped out. One millisecond earlier the file must
    // still be there.
    advance(11999);
    EXPECT_TRUE(QFileInfo::exists(live("A.wav")));
    advance(1);
    EXPECT_FALSE(QFileInfo::exists(live("A.wav")));
    for (const char* kept : {"B.wav", "C.wav", "D.wav"})
        EXPECT_TRUE(QFileInfo::exists(live(QString::fromLatin1(kept)))) << kept;

    // Bringing back B swaps it with D; the count stays and nothing is deleted.
    await(c.swapTrackTake(p, t, 1, 2));
    // Index 1 of C, B is B. It leaves the list and D, the current file, goes to the front, giving
    // D, C.
    EXPECT_EQ(t->fileName, "B.wav");
    EXPECT_EQ(t->durationMs, 2);
    EXPECT_EQ(t->previousTakes, QStringList({"D.wav", "C.wav"}));
    EXPECT_EQ(c.pendingDeletes().pendingCount(), 0);

    const qsizetype saves = store.saves().size();
    QSignalSpy changed(&c, &PerformanceController::changed);
    // The list has two entries, so 2 and −1 lie just outside it on either side. Neither call may
    // change, notify or write.
    await(c.swapTrackTake(p, t, 2, 9));
    await(c.swapTrackTake(p, t, -1, 9));
    EXPECT_EQ(t->fileName, "B.wav");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(store.saves().size(), saves);
}

TEST_F(DemoTest, ReplacingWithTheSameOrFromNoFileKeepsThePreviousTakes)
{
    const TrackPtr same = layer(QStringLiteral("s"), QStringLiteral("A.wav"));
    same->previousTakes = {QStringLiteral("Z.wav")};
    const TrackPtr empty = layer(QStringLiteral("e"), QString());
    PerformanceController& c = loaded({demo(QStringLiteral("p"), {}, {same, empty})});
    const ProjectPtr p = c.byId("p");

    // The layer already plays A.wav. Listing it as its own previous take would later let the
    // trimming delete the file still in use.
    await(c.replaceTrackAudio(p, p->tracks[0], QStringLiteral("A.wav"), 5));
    // The layer had no file before, so no empty name may enter the list.
    await(c.replaceTrackAudio(p, p->tracks[1], QStringLiteral("N.wav"), 5));
    EXPECT_EQ(p->tracks[0]->previousTakes, QStringList({"Z.wav"}));
    EXPECT_TRUE(p->tracks[1]->previousTakes.isEmpty());
    EXPECT_EQ(p->tracks[1]->fileName, "N.wav");
}

// Four layers with their files on disk, the third with a previous take. That one is deleted and
// restored in the tests because it has neighbours on both sides.
class LayerUndo : public DemoTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, since the lines below use its controller, store
        // and folders.
        DemoTest::SetUp();
        QList<TrackPtr> tracks;
        for (const char* id : {"t0", "t1", "t2", "t3"})
            tracks.append(layer(QString::fromLatin1(id), QString::fromLatin1(id) + QStringLiteral(".wav")));
        tracks[2]->previousTakes = {QStringLiteral("old.wav")};
        loaded({demo(QStringLiteral("p"), {}, tracks)});
        for (const char* name : {"t0.wav", "t1.wav", "t2.wav", "t3.wav", "old.wav"})
            record(QString::fromLatin1(name));
        p = controller->byId("p");
    }
    // The held object and not a copy, so the tests see the controller's changes to its layers
    // directly.
    ProjectPtr p;
};

TEST_F(LayerUndo, DeletedLayerComesBackAtItsPlaceWithItsFiles)
{
    const TrackPtr third = p->tracks[2];
    const TrackPtr kept = p->tracks[3];
    // The answer is the index the layer had, which a caller keeps in order to restore it to the
    // same place.
    EXPECT_EQ(await(controller->deleteTrack(p, third)), 2);
    EXPECT_EQ(idsOf(p->tracks), QStringList({"t0", "t1", "t3"}));
    EXPECT_EQ(p->tracks[2], kept) << "the other layers stay the held objects";
    EXPECT_EQ(idsOf(store.lastSaved()[0].tracks), QStringList({"t0", "t1", "t3"}));
    advance(11000);
    await(controller->restoreTrack(p, third, 2));
    EXPECT_EQ(idsOf(p->tracks), QStringList({"t0", "t1", "t2", "t3"}));
    EXPECT_EQ(p->tracks[2], third);
    // Together with the 11,000 ms before the restore this makes 13,000, past the 12,000 ms delay.
    // The files survive only because the restore cancelled their deletion.
    advance(2000);
    EXPECT_TRUE(QFileInfo::exists(live("t2.wav")));
    EXPECT_TRUE(QFileInfo::exists(live("old.wav")));
}

TEST_F(LayerUndo, UndeletedLayerGoesAwayWithItsPreviousTakes)
{
    await(controller->deleteTrack(p, p->tracks[2]));
    // No restore comes, so at 12,000 ms the layer's own file and its previous take go together,
    // while another layer's file stays.
    advance(12000);
    EXPECT_FALSE(QFileInfo::exists(live("t2.wav")));
    EXPECT_FALSE(QFileInfo::exists(live("old.wav")));
    EXPECT_TRUE(QFileInfo::exists(live("t1.wav")));
}

TEST_F(LayerUndo, RestoreIndexIsClampedAndAHeldLayerIsNotAddedAgain)
{
    struct Row {
        int index;
        QStringList order;
    };
    // After the deletion three layers remain, so 9 is brought down to 3, the end, and −3 up to 0,
    // the front.
    const Row rows[] = {{9, {"t0", "t1", "t3", "t2"}}, {-3, {"t2", "t0", "t1", "t3"}}};
    for (const Row& row : rows) {
        const TrackPtr gone = p->tracks[2];
        await(controller->deleteTrack(p, gone));
        await(controller->restoreTrack(p, gone, row.index));
        EXPECT_EQ(idsOf(p->tracks), row.order) << row.index;
        // Back to the starting order for the next row.
        p->tracks.removeIf([](const TrackPtr& t) { return t->id == "t2"; });
        // This edits the held list directly, without a signal or a write. The next row and the
        // check after the loop both rely on t2 being back at index 2.
        p->tracks.insert(2, gone);
    }

    const qsizetype saves = store.saves().size();
    QSignalSpy changed(controller.get(), &PerformanceController::changed);
    // Restoring a layer that is still held leaves the order alone, even with another index, but
    // still notifies and writes once.
    await(controller->restoreTrack(p, p->tracks[1], 0));
    EXPECT_EQ(idsOf(p->tracks), QStringList({"t0", "t1", "t2", "t3"}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store.saves().size(), saves + 1);
}

TEST_F(DemoTest, TakesDeleteRestoreAndRename)
{
    PerformanceProject stored = demo(QStringLiteral("p"));
    stored.takes = {take("k0", "k0.wav"), take("k1", "k1.wav", "One"), take("k2", "k2.wav")};
    PerformanceController& c = loaded({stored});
    const ProjectPtr p = c.byId("p");
    record(QStringLiteral("k1.wav"));
    const AudioAttachment one = p->takes[1];

    // A take that is not held also answers 0, the same as the first position, so the answer alone
    // does not tell whether anything was deleted.
    EXPECT_EQ(await(c.deleteTake(p, take("nope", "nope.wav"))), 0);
    EXPECT_EQ(await(c.deleteTake(p, one)), 1);
    EXPECT_EQ(idsOf(p->takes), QStringList({"k0", "k2"}));
    // Two takes remain, so index 7 is brought down to 2 and the take lands at the end instead of
    // its old place.
    await(c.restoreTake(p, one, 7));
    EXPECT_EQ(idsOf(p->takes), QStringList({"k0", "k2", "k1"}));
    advance(12000);
    EXPECT_TRUE(QFileInfo::exists(live("k1.wav"))) << "the restore cancelled the deletion";

    // The take passed in is a copy made before the deletion. It serves to find the held one, whose
    // label changes while its file and date stay.
    await(c.renameTake(p, one, QStringLiteral(" x ")));
    EXPECT_EQ(p->takes[2].label, " x ") << "labels are kept as given";
    EXPECT_EQ(p->takes[2].fileName, "k1.wav");
    EXPECT_EQ(p->takes[2].createdAt, one.createdAt);

    await(c.addTake(p, take("k3", "k3.wav")));
    // New takes go to the front, unlike layers restored past the end.
    EXPECT_EQ(p->takes.first().id, "k3");
}

TEST_F(DemoTest, ValuesAreClampedAndNamesTrimmed)
{
    PerformanceController& c = loaded({demo(QStringLiteral("p"), {}, {layer(QStringLiteral("t"), "a.wav", "Vox")})});
    const TrackPtr t = c.byId("p")->tracks[0];

    struct PanRow {
        double given, pan, volume;
    };
    // The same number goes to both setters, because their ranges differ: pan runs from −1 to 1 and
    // volume from 0 to 1. So −0.2 stays as a pan but becomes a volume of 0.
    for (const PanRow& row : {PanRow{1.7, 1.0, 1.0}, PanRow{-1.2, -1.0, 0.0}, PanRow{-0.2, -0.2, 0.0},
                              PanRow{0.3, 0.3, 0.3}}) {
        await(c.setTrackPan(t, row.given));
        await(c.setTrackVolume(t, row.given));
        EXPECT_DOUBLE_EQ(t->pan, row.pan) << row.given;
        EXPECT_DOUBLE_EQ(t->volume, row.volume) << row.given;
    }

    // The range is 0 to 1,073,741,824, which is 2 to the power of 30. The third value is exactly
    // the limit and passes, and the fourth, one above it, is cut back.
    await(c.setTrackShape(t, -5, 3000000000LL, 1073741824LL, 1073741825LL));
    EXPECT_EQ(t->trimStartMs, 0);
    EXPECT_EQ(t->trimEndMs, 1073741824);
    EXPECT_EQ(t->fadeInMs, 1073741824);
    EXPECT_EQ(t->fadeOutMs, 1073741824);

    const qsizetype saves = store.saves().size();
    // A name of spaces is empty once trimmed, so the old name stays.
    await(c.renameTrack(t, QStringLiteral("   ")));
    EXPECT_EQ(t->name, "Vox");
    EXPECT_EQ(store.saves().size(), saves + 1) << "a blank rename still writes";
    await(c.renameTrack(t, QStringLiteral(" x ")));
    EXPECT_EQ(t->name, "x");
}

// ---- copies

TEST_F(DemoTest, DuplicatedProjectCopiesPlayableLayersOnly)
{
    // Every field is filled, so the comparison further down can show which ones a copy carries and
    // which it drops.
    const TrackPtr full = layer(QStringLiteral("t1"), QStringLiteral("a.wav"), QStringLiteral("Gtr"));
    *full = DemoTrack{.id = "t1", .name = "Gtr", .fileName = "a.wav", .durationMs = 900, .muted = true,
                      .offsetMs = 40, .volume = 0.4, .pan = -0.3, .trimStartMs = 1, .trimEndMs = 2,
                      .fadeInMs = 3, .fadeOutMs = 4, .effects = TrackEffects{.reverb = 0.5}, .enhance = true,
                      .leadInMs = 77, .previousTakes = {"p.wav"}, .loopSpec = "bars:4", .loopGroupId = "g",
                      .loopRole = "r"};
    PerformanceProject stored = demo(QStringLiteral("p"), QStringLiteral(" word "),
                                     {full, layer("t2", "missing.wav"), layer("t3", ""), layer("t4", "../x.wav")});
    stored.artist = QStringLiteral("Art");
    stored.lyrics = QStringLiteral("[C]la");
    stored.bpm = 88;
    stored.sourceNoteId = QStringLiteral("n1");
    stored.scrollSpeed = 2.0;
    stored.finished = true;
    stored.isSample = true;
    stored.takes = {take("k", "k.wav")};
    PerformanceController& c = loaded({stored});
    // Only a.wav is put on disk. Of the other layers one names a file that is not there, one has
    // no name and one points out of the folder.
    record(QStringLiteral("a.wav"), "gtr");

    const ProjectPtr copy = await(c.duplicateProject(c.byId("p")));
    EXPECT_EQ(copy->title, "word (copy)");
    EXPECT_NE(copy->id, "p");
    EXPECT_EQ(copy->createdAt, clock.now());
    EXPECT_EQ(copy->artist, "Art");
    EXPECT_EQ(copy->lyrics, "[C]la");
    EXPECT_EQ(copy->bpm, 88);
    EXPECT_EQ(copy->sourceNoteId, "n1");
    EXPECT_FALSE(copy->scrollSpeed);
    EXPECT_FALSE(copy->finished);
    EXPECT_FALSE(copy->isSample);
    EXPECT_TRUE(copy->takes.isEmpty());
    // One layer without usable audio does not fail the copy; it is skipped, and the rest of the
    // project goes on.
    ASSERT_EQ(copy->tracks.size(), 1) << "missing, empty and refused files are left out";
    const DemoTrack& t = *copy->tracks[0];
    EXPECT_NE(t.id, "t1");
    // The copy gets a recording of its own under a new name, so deleting or replacing audio in one
    // project cannot touch the other.
    EXPECT_TRUE(t.fileName.startsWith("imp_"));
    EXPECT_EQ(readFile(live(t.fileName)), QByteArray("gtr"));
    // Id and file name are taken from the result because they are made new each time; everything
    // else is spelled out.
    const DemoTrack expected{.id = t.id, .name = "Gtr", .fileName = t.fileName, .durationMs = 900, .muted = true,
                             .offsetMs = 40, .volume = 0.4, .pan = -0.3, .trimStartMs = 1, .trimEndMs = 2,
                             .fadeInMs = 3, .fadeOutMs = 4, .effects = TrackEffects{.reverb = 0.5}};
    EXPECT_EQ(t, expected) << "enhance, lead-in, previous takes and loop fields are not copied";
    EXPECT_EQ(idsOf(store.lastSaved()), QStringList({"p", copy->id}));
    EXPECT_EQ(logLines("../x.wav").size(), 1) << "the refused name is logged";

    c.byId("p")->title = QStringLiteral("  ");
    // Nothing is left of a title of spaces, so the copy is called just Copy, without a suffix
    // after an empty name.
    EXPECT_EQ(await(c.duplicateProject(c.byId("p")))->title, "Copy");
}

TEST_F(DemoTest, DuplicatedLayerFollowsItsSource)
{
    const TrackPtr vox = layer(QStringLiteral("v"), QStringLiteral("v.wav"), QStringLiteral("Vox"));
    vox->previousTakes = {QStringLiteral("old.wav")};
    vox->enhance = true;
    vox->leadInMs = 120;
    vox->loopGroupId = QStringLiteral("g");
    PerformanceController& c = loaded({demo("p", {}, {vox, layer("k", "k.wav", "Keys")})});
    record(QStringLiteral("v.wav"), "vox");
    const ProjectPtr p = c.byId("p");

    const TrackPtr copy = await(c.duplicateTrack(p, p->tracks[0]));
    // The copy goes right after its source and not to the end, so Keys moves from index 1 to 2.
    EXPECT_EQ(namesOf(p->tracks), QStringList({"Vox", "Vox copy", "Keys"}));
    EXPECT_EQ(p->tracks[1], copy);
    EXPECT_TRUE(copy->previousTakes.isEmpty());
    // Within one project enhance and lead-in are carried over, unlike when a whole project is
    // duplicated. The loop group is dropped in both cases.
    EXPECT_TRUE(copy->enhance);
    EXPECT_EQ(copy->leadInMs, 120);
    EXPECT_FALSE(copy->loopGroupId);
    EXPECT_EQ(readFile(live(copy->fileName)), QByteArray("vox"));

    // A missing file: the copy error, nothing added, nothing written.
    const qsizetype saves = store.saves().size();
    // Index 2 is now Keys, whose k.wav was never written. The audio is copied before the layer is
    // added, so a failure leaves the list and the store as they were.
    EXPECT_THROW(await(c.duplicateTrack(p, p->tracks[2])), StorageError);
    EXPECT_EQ(p->tracks.size(), 3);
    EXPECT_EQ(store.saves().size(), saves);
}

TEST_F(DemoTest, TakeBecomesALayerAndIsLogged)
{
    PerformanceProject stored = demo(QStringLiteral("p"), QStringLiteral("Song"));
    stored.takes = {take("k", "k.wav", "  ")};
    PerformanceController& c = loaded({stored});
    record(QStringLiteral("k.wav"), "take");
    const ProjectPtr p = c.byId("p");

    // The label is only spaces, so the layer falls back to a standard name, which is also the
    // answer.
    EXPECT_EQ(await(c.addTrackFromTake(p, p->takes[0])), "Live take");
    ASSERT_EQ(p->tracks.size(), 1);
    const DemoTrack& t = *p->tracks[0];
    EXPECT_EQ(t.name, "Live take");
    // A layer made from a take starts at 0.85 and not at full volume.
    EXPECT_DOUBLE_EQ(t.volume, 0.85);
    EXPECT_EQ(t.durationMs, 4000);
    // The layer plays its own copy of the recording, so the take can later be deleted without
    // silencing it.
    EXPECT_TRUE(t.fileName.startsWith("imp_"));
    EXPECT_EQ(p->takes.size(), 1) << "the take stays";
    const QString line = QStringLiteral("[demo] track saved to \"Song\" (p): \"Live take\" [%1] — now 1 tracks")
                             .arg(t.fileName);
    EXPECT_EQ(logLines(line).size(), 1);

    EXPECT_THROW(await(c.addTrackFromTake(p, take("m", "missing.wav", "Named"))), StorageError);
    EXPECT_EQ(p->tracks.size(), 1);
}

// ---- song to demo

TEST_F(DemoTest, SyncFromNoteAdoptsOnlyAUniqueUnlinkedCandidate)
{
    struct Row {
        const char* name;
        QList<PerformanceProject> projects;
        QString noteTitle;
        QStringList updated; // ids that end linked to the note with its title
    };
    auto withArtist = [](PerformanceProject p) {
        p.artist = QStringLiteral("Someone");
        return p;
    };
    auto linkedTo = [](PerformanceProject p, QString note) {
        p.sourceNoteId = note;
        return p;
    };
    // A candidate has the note's title regardless of case and outer spaces, no artist and no link
    // to a note. It is adopted only if it is the single one, because with two there is no telling
    // which is meant. Projects already linked to the note are updated in any case, and a blank
    // title matches none, not even a project with an empty title.
    const Row rows[] = {
        {"two_candidates", {demo("a", "ballad"), demo("b", " Ballad ")}, "Ballad", {}},
        {"one_candidate_and_a_cover", {demo("a", "ballad"), withArtist(demo("b", "Ballad"))}, "Ballad", {"a"}},
        {"linked_elsewhere", {linkedTo(demo("a", "Ballad"), "other")}, "Ballad", {}},
        {"blank_title_only_linked", {linkedTo(demo("a", "x"), "n1"), demo("b", "")}, "  ", {"a"}},
        {"linked_plus_candidate", {linkedTo(demo("a", "x"), "n1"), demo("b", "ballad")}, "Ballad", {"a", "b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PerformanceController& c = loaded(row.projects);
        // The store lives on through all rows, so its count is taken anew for each one.
        const qsizetype saves = store.saves().size();
        QSignalSpy changed(&c, &PerformanceController::changed);
        await(c.syncFromNote(Note{.id = "n1", .title = row.noteTitle, .lyrics = "words"}));
        QStringList updated;
        for (const ProjectPtr& p : c.heldProjects()) {
            if (p->sourceNoteId == "n1") {
                updated.append(p->id);
                EXPECT_EQ(p->title, row.noteTitle);
                EXPECT_EQ(p->lyrics, "words");
                // A sync leaves the date as it was, so a demo does not jump to the front because
                // its note was edited.
                EXPECT_EQ(p->updatedAt, day(1)) << "not stamped";
            }
        }
        EXPECT_EQ(updated, row.updated);
        // Two updated projects still give one signal and one write, since all are changed before
        // either happens.
        EXPECT_EQ(changed.count(), row.updated.isEmpty() ? 0 : 1);
        EXPECT_EQ(store.saves().size(), saves + (row.updated.isEmpty() ? 0 : 1));
    }
}

// ---- deleting whole demos

TEST_F(DemoTest, DeletedDemoGoesToTheTrashWithAllItsRecordings)
{
    const TrackPtr a = layer("ta", "a.wav");
    a->previousTakes = {QStringLiteral("a1.wav"), QStringLiteral("a2.wav")};
    const TrackPtr b = layer("tb", "b.wav");
    b->previousTakes = {QStringLiteral("b1.wav")};
    PerformanceProject doomed = demo("p", "  ", {a, b});
    doomed.takes = {take("k", "k.wav")};
    // The doomed demo stands between two others, so a removal at the wrong index would show in the
    // order.
    PerformanceController& c = loaded({demo("first"), doomed, demo("last")});
    for (const char* name : {"a.wav", "a1.wav", "a2.wav", "b.wav", "b1.wav", "k.wav"})
        record(QString::fromLatin1(name));
    const ProjectPtr p = c.byId("p");

    await(c.deleteProject(p));
    EXPECT_EQ(idsOf(c.heldProjects()), QStringList({"first", "last"}));
    EXPECT_EQ(idsOf(store.lastSaved()), QStringList({"first", "last"}));
    const Json entry = Json::parse(readFile(data() + "/trash/p.json").toStdString());
    EXPECT_EQ(entry["type"], "demo");
    EXPECT_EQ(entry["title"], "Untitled demo");
    // The takes come first, then the current file of every layer, then the previous takes layer by
    // layer.
    EXPECT_EQ(entry["audio"].dump(), R"(["k.wav","a.wav","b.wav","a1.wav","a2.wav","b1.wav"])");
    // The entry carries the complete project, which is enough to build it again without the store.
    EXPECT_EQ(entry["data"].dump(), p->toJson().dump());
    EXPECT_TRUE(QFileInfo::exists(trashed("a1.wav")));
    EXPECT_FALSE(QFileInfo::exists(live("a1.wav")));

    // Undo from the trash entry: recordings back, demo listed once.
    const auto back = std::make_shared<PerformanceProject>(PerformanceProject::fromJson(entry["data"]));
    await(c.restoreProject(back));
    // The second call finds the id already held and must not list the demo twice.
    await(c.restoreProject(back));
    // The entry records no position, so the demo comes back at the end and not between its old
    // neighbours.
    EXPECT_EQ(idsOf(c.heldProjects()), QStringList({"first", "last", "p"}));
    EXPECT_TRUE(QFileInfo::exists(live("a1.wav")));
    EXPECT_FALSE(QFileInfo::exists(data() + "/trash/p.json"));
}

TEST_F(DemoTest, DemoWhoseTrashEntryCannotBeWrittenStaysListedAndOnDisk)
{
    PerformanceController& c = loaded({demo("first"), demo("p", "Keep", {layer("t", "a.wav")}), demo("last")});
    record(QStringLiteral("a.wav"), "keep");
    const std::string before = store.text();
    const qsizetype saves = store.saves().size();
    // The trash folder cannot be made: a file holds its name.
    writeFile(data() + "/trash", "not a folder");
    QSignalSpy changed(&c, &PerformanceController::changed);

    EXPECT_THROW(await(c.deleteProject(c.byId("p"))), DemoTrashError);
    // The demo returns to the middle, its old place, and not to the end as in a restore from the
    // trash.
    EXPECT_EQ(idsOf(c.heldProjects()), QStringList({"first", "p", "last"}));
    EXPECT_EQ(changed.count(), 2) << "removed, then put back";
    // The trash entry comes before the write of the shortened list. If it fails nothing has been
    // written, and the store still names the demo.
    EXPECT_EQ(store.saves().size(), saves);
    EXPECT_EQ(store.text(), before);
    EXPECT_EQ(readFile(live("a.wav")), QByteArray("keep"));
}

// ---- loading

TEST_F(DemoTest, DemoMadeBeforeTheFirstLoadJoinsTheStoredOnes)
{
    store.setRecords({demo("s1"), demo("s2")});
    // Loads now wait until they are released, which keeps the controller in the state between
    // asking for its records and having them.
    store.holdLoads();
    PerformanceController& c = make();
    auto loading = c.load();
    QSignalSpy changed(&c, &PerformanceController::changed);

    bool created = false;
    ProjectPtr early;
    // The lambda is kept in a variable because its coroutine reaches the captures through the
    // closure object. A temporary would be gone by the time it resumes.
    auto creating = [&]() -> QCoro::Task<> {
        early = co_await c.createProject(QStringLiteral("Quick"), QString());
        created = true;
    };
    // A QCoro task starts running at the call, so by the next line the project is in memory and
    // only its write is still waiting.
    auto running = creating();
    EXPECT_EQ(changed.count(), 1) << "memory changes and notifies at once";
    EXPECT_FALSE(created) << "its write waits for the load";
    EXPECT_TRUE(store.saves().isEmpty());

    store.releaseLoads();
    await(std::move(loading));
    await(std::move(running));
    EXPECT_TRUE(created);
    // Loading puts the stored records first and adds the early project behind them; replacing the
    // list would lose it.
    EXPECT_EQ(idsOf(c.heldProjects()), QStringList({"s1", "s2", early->id}));
    ASSERT_EQ(store.saves().size(), 1) << "one write of the merged list";
    EXPECT_EQ(idsOf(store.lastSaved()), QStringList({"s1", "s2", early->id}));
    EXPECT_EQ(c.byId(early->id), early);

    // A later load replaces the list.
    store.setRecords({demo("r")});
    // Nothing waits to be written now, so this load takes the store's list as it stands and the
    // early project goes.
    await(c.load());
    EXPECT_EQ(idsOf(c.heldProjects()), QStringList({"r"}));
    EXPECT_EQ(store.saves().size(), 1);
}

TEST_F(DemoTest, AfterAFailedLoadNothingIsWrittenUntilALoadSucceeds)
{
    store.setRecords({demo("s1")});
    store.holdLoads();
    PerformanceController& c = make();
    auto loading = c.load();
    auto waiting = c.createProject(QStringLiteral("Early"), QString());
    QSignalSpy failed(&c, &PerformanceController::loadFailed);
    // The failure is set before the release, so it hits the load that is already waiting.
    store.failNextLoad(std::make_exception_ptr(std::runtime_error("disk says no")));
    store.releaseLoads();

    // The failure reaches the caller as an exception and also stays readable through loadError,
    // with one signal for those who did not start the load.
    EXPECT_THROW(await(std::move(loading)), std::runtime_error);
    EXPECT_FALSE(c.loaded());
    EXPECT_EQ(c.loadError(), "disk says no");
    EXPECT_EQ(failed.count(), 1);
    const QString message = "Your demos could not be loaded (disk says no); this change is not saved yet.";
    try {
        // The write that waited for the load must fail too. Writing then would replace records
        // that were never read with a list holding only the new project.
        await(std::move(waiting));
        ADD_FAILURE() << "the waiting write must fail";
    } catch (const DemosNotLoadedError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), message);
    }
    // Asking for value(0) on an empty list gives a null pointer, which the next line catches
    // before it is used.
    const ProjectPtr early = c.heldProjects().value(0);
    ASSERT_TRUE(early);
    EXPECT_THROW(await(c.setFinished(early, true)), DemosNotLoadedError);
    // A deletion is refused as well, and the project has to stay held, because the later load is
    // expected to write it.
    EXPECT_THROW(await(c.deleteProject(early)), DemosNotLoadedError);
    EXPECT_TRUE(early->finished) << "changes stay in memory";
    EXPECT_TRUE(store.saves().isEmpty());

    // A load that succeeds merges the stored records with what was made meanwhile and writes the
    // result without being asked again.
    await(c.load());
    EXPECT_TRUE(c.loaded());
    EXPECT_TRUE(c.loadError().isEmpty());
    EXPECT_EQ(idsOf(store.lastSaved()), QStringList({"s1", early->id}));
    EXPECT_TRUE(store.lastSaved()[1].finished);
}

TEST_F(DemoTest, AFailedWriteKeepsTheChangeAndTheNextWriteRuns)
{
    PerformanceController& c = loaded({demo("p")});
    store.failNextSave(std::make_exception_ptr(std::runtime_error("disk full")));
    QSignalSpy changed(&c, &PerformanceController::changed);
    // The change is not taken back when the write fails: the caller gets the error, and memory
    // stays ahead of the store.
    EXPECT_THROW(await(c.setFinished(c.byId("p"), true)), std::runtime_error);
    EXPECT_TRUE(c.byId("p")->finished);
    EXPECT_EQ(changed.count(), 1);
    // Each write carries the whole list, so the next one that succeeds also saves what the failed
    // one missed.
    await(c.saveProject(c.byId("p")));
    EXPECT_TRUE(store.lastSaved()[0].finished);
}

TEST_F(DemoTest, RefusedStoredNamesAreLoggedAndNeverDeleted)
{
    const TrackPtr t = layer("t", "../escape.wav");
    // Two of the three names contain a folder part and are refused; ok.wav beside them is an
    // ordinary name and must still be handled.
    t->previousTakes = {QStringLiteral("sub/x.wav"), QStringLiteral("ok.wav")};
    PerformanceController& c = loaded({demo("p", {}, {t})});
    record(QStringLiteral("ok.wav"));
    writeFile(data() + "/escape.wav", "outside");

    // Refused names do not stop the deletion: the layer goes, and its index 0 is answered as
    // usual.
    EXPECT_EQ(await(c.deleteTrack(c.byId("p"), c.byId("p")->tracks[0])), 0);
    advance(12000);
    EXPECT_FALSE(QFileInfo::exists(live("ok.wav")));
    // The file outside the recordings must be untouched after the delay has run out, while ok.wav
    // is gone.
    EXPECT_EQ(readFile(data() + "/escape.wav"), QByteArray("outside"));
    // Each refused name is logged once, though the deletion is first planned and later carried
    // out.
    EXPECT_EQ(logLines("[demo]").filter("escape.wav").size(), 1);
    EXPECT_EQ(logLines("[demo]").filter("sub/x.wav").size(), 1);
}

} // namespace
} // namespace demotest
