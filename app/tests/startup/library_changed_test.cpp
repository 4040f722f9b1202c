// The controllers' libraryChanged(): beside changed() for every change of stored records, never
// for the sort or a level drag that is not stored.
#include "data/audio_storage.h"
#include "data/trash_store.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"
#include "core/preferences.h"
#include "support/await.h"
#include "support/in_memory_repository.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Library {
    explicit Library(const QString& dataDir)
        : audio(dataDir, clock)
        , trash(dataDir, clock)
        , notes(noteStore, audio, folderStore, prefs, trash, clock)
        , setlists(songStore, setlistStore, trash, clock)
        , performances(demoStore, audio, trash, clock)
    {
        // The loads are waited for here, so a row can take first() of the held notes or setlists
        // right away; each of those stores starts with one record.
        await(notes.load());
        await(setlists.load());
        await(performances.load());
    }

    // The clock, preferences and stores come before the audio, trash and controllers that are
    // built from them. Moving a controller up would hand it members that are not constructed yet.
    ManualClock clock{*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 1, .hour = 10})};
    InMemoryPreferences prefs;
    InMemoryRepository<Note> noteStore{{Note{.title = QStringLiteral("Held song")}}};
    InMemoryRepository<Folder> folderStore;
    InMemoryRepository<Song> songStore{{Song{.title = QStringLiteral("Held library song")}}};
    InMemoryRepository<Setlist> setlistStore{{Setlist{.name = QStringLiteral("Held gig")}}};
    InMemoryRepository<PerformanceProject> demoStore;
    AudioStorage audio;
    TrashStore trash;
    NotesController notes;
    SetlistController setlists;
    PerformanceController performances;
    // Null until addDemoWithLayer() has run, so a row that uses it must set withLayer, as the four
    // pan and volume rows do.
    TrackPtr layer;
};

struct Row {
    const char* name;
    // Returns a task so that the test can wait for the action to end before it reads the counters;
    // run() wraps an action that is a plain call.
    std::function<QCoro::Task<>(Library&)> act;
    bool libraryChange;
    // Run before counting starts (a demo with one layer for the level rows).
    bool withLayer = false;
};

QCoro::Task<> addDemoWithLayer(Library& l)
{
    QCoro::Task<ProjectPtr> creating = l.performances.createProject(QStringLiteral("Demo"), QString());
    ProjectPtr project = co_await std::move(creating);
    // The layer is kept in the library as well as added to the project, so the row later acts on
    // the very object the project holds.
    l.layer = std::make_shared<DemoTrack>();
    QCoro::Task<> adding = l.performances.addTrack(project, l.layer);
    co_await std::move(adding);
}

// The function is taken by value, so the coroutine has its own copy and does not depend on the
// caller's temporary. The co_return turns the plain call into a task that Row::act can return.
QCoro::Task<> run(std::function<void()> fn)
{
    fn();
    co_return;
}

class LibraryChangedTest : public TempHomeTest, public ::testing::WithParamInterface<Row>
{
};

TEST_P(LibraryChangedTest, FollowsStoredRecordsOnly)
{
    Library l(home.dataDir());
    // The demo and its layer are made before the signals are connected, so the changes this causes
    // are not counted.
    if (GetParam().withLayer)
        await(addDemoWithLayer(l));
    // The three controllers share these two counters, so a signal counts no matter which of them
    // sends it. A row expected to give no library change therefore fails if another controller
    // reports one.
    int changed = 0;
    int library = 0;
    const auto countChanged = [&changed]() { ++changed; };
    const auto countLibrary = [&library]() { ++library; };
    QObject::connect(&l.notes, &NotesController::changed, countChanged);
    QObject::connect(&l.notes, &NotesController::libraryChanged, countLibrary);
    QObject::connect(&l.setlists, &SetlistController::changed, countChanged);
    QObject::connect(&l.setlists, &SetlistController::libraryChanged, countLibrary);
    QObject::connect(&l.performances, &PerformanceController::changed, countChanged);
    QObject::connect(&l.performances, &PerformanceController::libraryChanged, countLibrary);

    await(GetParam().act(l));

    EXPECT_GE(changed, 1) << "every row is a change the screens see";
    // The counts are lower bounds because one action may signal more than once; only the absence
    // of a library change is checked exactly.
    if (GetParam().libraryChange)
        EXPECT_GE(library, 1);
    else
        EXPECT_EQ(library, 0);
}

// The pan and volume rows come in pairs that differ only in the last argument: setTrackPan(layer,
// 0.5, true) must give both signals, while the same value with false gives changed() alone. A
// reload counts as a library change too.
INSTANTIATE_TEST_SUITE_P(Controllers, LibraryChangedTest,
    ::testing::Values(
        Row{"notesSave", [](Library& l) { return l.notes.save(std::make_shared<Note>()); }, true},
        Row{"notesPin", [](Library& l) { return l.notes.togglePinNote(l.notes.heldNotes().first()); }, true},
        Row{"notesDelete", [](Library& l) { return l.notes.deleteNote(l.notes.heldNotes().first()); }, true},
        Row{"notesAlbum", [](Library& l) -> QCoro::Task<> {
                // createFolder() returns a task with a value, while act must return a task without
                // one, so this row waits for it in a coroutine and drops the folder. The two other
                // creating rows do the same.
                QCoro::Task<std::shared_ptr<Folder>> making = l.notes.createFolder(QStringLiteral("Album"));
                co_await std::move(making);
            }, true},
        Row{"notesReload", [](Library& l) { return l.notes.load(); }, true},
        Row{"notesSort", [](Library& l) { return run([&l]() { l.notes.setSort(NoteSort::title); }); }, false},
        Row{"setlistsSaveSong", [](Library& l) { return l.setlists.saveSong(std::make_shared<Song>()); }, true},
        Row{"setlistsCreate", [](Library& l) -> QCoro::Task<> {
                QCoro::Task<std::shared_ptr<Setlist>> making = l.setlists.createSetlist(QStringLiteral("Gig"));
                co_await std::move(making);
            }, true},
        Row{"setlistsRename", [](Library& l) {
                return l.setlists.renameSetlist(l.setlists.heldSetlists().first(), QStringLiteral("New"));
            }, true},
        Row{"setlistsFinished", [](Library& l) {
                return l.setlists.setFinished(l.setlists.heldSetlists().first(), true);
            }, true},
        Row{"setlistsReload", [](Library& l) { return l.setlists.load(); }, true},
        Row{"demosCreate", [](Library& l) -> QCoro::Task<> {
                QCoro::Task<ProjectPtr> making = l.performances.createProject(QStringLiteral("D"), QString());
                co_await std::move(making);
            }, true},
        Row{"demosReload", [](Library& l) { return l.performances.load(); }, true},
        Row{"demosPanStored", [](Library& l) { return l.performances.setTrackPan(l.layer, 0.5, true); }, true, true},
        Row{"demosPanDragged", [](Library& l) { return l.performances.setTrackPan(l.layer, 0.5, false); }, false, true},
        Row{"demosVolumeStored", [](Library& l) { return l.performances.setTrackVolume(l.layer, 0.3, true); }, true,
            true},
        Row{"demosVolumeDragged", [](Library& l) { return l.performances.setTrackVolume(l.layer, 0.3, false); },
            false, true}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
