/*
 * Gives pages one object that answers several scope interfaces at once, each accessor returning a
 * reference into a member the scope owns. The members are public, so a test can reach the store
 * behind a controller as well as the controller itself. The controllers hold work over the stores
 * and the clock, which makes the declaration order part of the design. References handed out are
 * good only while the scope lives.
 */
#pragma once

#include "core/app_lifecycle.h"
#include "data/audio_storage.h"
#include "data/lyrics_history.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/lyrics/lyrics_controller.h"
#include "features/notes/notes_controller.h"
#include "features/notes/screens/songs_scope.h"
#include "features/practice/projects/performance_controller.h"
#include "features/practice/projects/practice_stats.h"
#include "features/practice/screens/studio/practice_scope.h"
#include "features/setlist/screens/setlist_scope.h"
#include "features/setlist/setlist_controller.h"
#include "features/setlist/stage/show_clock.h"
#include "features/setlist/stage/stage_settings.h"
#include "platform/fakes/fake_sharing.h"
#include "platform/plugin_registry.h"
#include "services/lyrics_api.h"
#include "support/test_page_scope.h"

#include <memory>

// The application's scope as the Songs, Studio and Gigs pages read it, over real stores in a
// temporary data folder and real controllers that have not loaded yet.
class LibraryTestScope : public TestPageScope, public SetlistScope, public PracticeScope, public SongsScope
{
public:
    // lyricsBase: the lyrics service to ask (a local test server); none by default.
    LibraryTestScope(const QString& dataDir, Clock& clock, const QString& lyricsBase = {});
    ~LibraryTestScope() override;

    NotesController& notes() const override { return *notesController; }
    SetlistController& setlists() const override { return *setlistController; }
    PerformanceController& performances() const override { return *performanceController; }
    PracticeStats& practiceStats() override { return *stats; }
    StageSettings& stageSettings() override { return *stage; }
    ShowClock& showClock() override { return *clockOfShow; }
    LyricsController& lyrics() override { return *lyricsController; }
    LyricsHistory& lyricsHistory() override { return *history; }
    AudioStorage& audioStorage() const override { return *audio; }
    Clock& clock() const override { return m_clock; }
    AppLifecycle& lifecycle() const override { return *appLifecycle; }
    // Shares ownership, unlike the references around it: a page may keep the result beyond the
    // scope's life.
    std::shared_ptr<Sharing> sharing() const override { return sharer; }
    // Built anew on each call around the scope's own preferences and clock; the remaining services
    // are left null or empty.
    LyricsEditorServices lyricsEditorServices() const override { return {*prefs, m_clock, nullptr, {}, {}}; }
    // A const method that hands out a mutable reference to a member held by value, which is why
    // plugins is declared mutable. The members behind a unique_ptr do not need that, since
    // constness does not pass through the pointer.
    PluginRegistry& registry() const override { return plugins; }

    // Not owned: the caller's clock must outlive the scope, because the stores and controllers
    // were given the same one.
    Clock& m_clock;
    std::unique_ptr<AudioStorage> audio;
    std::unique_ptr<TrashStore> trash;
    std::unique_ptr<LyricsHistory> history;
    // The repositories are held by value and handed to the controllers by reference, so they must
    // stay declared above them. Members are destroyed in reverse order, so each controller goes
    // before the stores it was given. Moving a controller above its store would break both
    // construction and teardown.
    JsonNoteRepository noteStore;
    JsonFolderRepository folderStore;
    JsonSongRepository songStore;
    JsonSetlistRepository setlistStore;
    JsonPerformanceRepository demoStore;
    JsonLyricsRepository lyricsStore;
    LyricsApi lyricsApi;
    std::unique_ptr<NotesController> notesController;
    std::unique_ptr<SetlistController> setlistController;
    std::unique_ptr<PerformanceController> performanceController;
    std::unique_ptr<LyricsController> lyricsController;
    std::unique_ptr<PracticeStats> stats;
    std::unique_ptr<StageSettings> stage;
    std::unique_ptr<ShowClock> clockOfShow;
    // Held as the fake type, so a test can drive the fake directly while pages see only the
    // AppLifecycle interface.
    std::unique_ptr<FakeAppLifecycle> appLifecycle = std::make_unique<FakeAppLifecycle>();
    std::shared_ptr<FakeSharing> sharer = std::make_shared<FakeSharing>();
    mutable PluginRegistry plugins;
};
