#include "features/settings/backup/library_reloader.h"

#include "core/clock.h"
#include "core/preferences.h"
#include "data/audio_storage.h"
#include "data/trash_store.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"
#include "support/await.h"
#include "support/in_memory_repository.h"
#include "support/scripted_repository.h"
#include "support/temp_home.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class LibraryReloaderTest : public TempHomeTest
{
protected:
    ManualClock clock{LocalDateTime::fromMillisecondsSinceEpoch(1772000000000LL)};
    InMemoryPreferences preferences;
    AudioStorage audio{home.dataDir(), clock};
    TrashStore trash{home.dataDir(), clock};
    ScriptedRepository<Note> noteStore{{Note{.id = QStringLiteral("a"), .title = QStringLiteral("A")}}};
    ScriptedRepository<Folder> folderStore;
    ScriptedRepository<Song> songStore;
    ScriptedRepository<Setlist> setlistStore;
    InMemoryRepository<PerformanceProject> performanceStore;
};

// A restore waits on settle() before it replaces a store file: a controller write still held
// must end first, or it would land on the restored file.
TEST_F(LibraryReloaderTest, SettlingWaitsForAControllersHeldWrite)
{
    NotesController notes(noteStore, audio, folderStore, preferences, trash, clock);
    SetlistController setlists(songStore, setlistStore, trash, clock);
    PerformanceController performances(performanceStore, audio, trash, clock);
    await(notes.load());
    await(setlists.load());
    await(performances.load());
    LibraryReloader reloader;
    addLibraryControllers(reloader, &notes, &setlists, &performances);

    noteStore.holdSaves();
    QCoro::Task<> save = notes.save(notes.byId(QStringLiteral("a")));
    bool settled = false;
    auto settle = [&]() -> QCoro::Task<> {
        co_await reloader.settle();
        settled = true;
    };
    QCoro::Task<> settling = settle();
    QCoreApplication::processEvents();
    EXPECT_FALSE(settled);
    noteStore.releaseSaves();
    await(std::move(settling));
    EXPECT_TRUE(settled);
    await(std::move(save));
}

} // namespace
