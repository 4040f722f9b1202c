/*
 * Builds the set of services that studio pages ask for, with the stores writing under one folder
 * and the preferences kept in memory. The controllers work on those stores, and the accessors hand
 * out references to the same members, so a benchmark can fill a store directly and a page sees the
 * result once the controller has loaded it. Nothing is loaded on construction: callers load the
 * controllers they need. The scope must outlive the pages and states built on it.
 */
#pragma once

// The studio's scope over real stores in a temporary folder, for the Studio benchmarks.

#include "core/clock.h"
#include "core/preferences.h"
#include "data/audio_storage.h"
#include "data/image_storage.h"
#include "data/lyrics_history.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/practice/projects/practice_stats.h"
#include "features/practice/screens/studio/practice_scope.h"
#include "features/setlist/setlist_controller.h"
#include "features/setlist/stage/stage_settings.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/theme_controller.h"
#include "platform/fakes/fake_microphone_recording.h"
#include "platform/plugin_registry.h"

class BenchStudioScope final : public PracticeScope
{
public:
    // Members are initialised in the order of their declarations below, whatever the order here.
    // The folder must exist for as long as the scope is used.
    explicit BenchStudioScope(const QString& dir)
        : theme(prefs), images(dir), audio(dir), trash(dir), history(dir), noteStore(dir), folderStore(dir),
          songStore(dir), setlistStore(dir), projectStore(dir),
          notesController(noteStore, audio, folderStore, prefs, trash, Clock::instance()),
          setlistController(songStore, setlistStore, trash, Clock::instance()),
          performanceController(projectStore, audio, trash, Clock::instance()), stats(prefs, Clock::instance()),
          stage(prefs)
    {
        // Registers the same fake that the microphone member exposes, so a recorder given that
        // member and a lookup through the registry share one device.
        plugins.add<MicrophoneRecording>(QStringLiteral("microphone recording"), microphone);
    }
    // The interface asks for mutable services from const methods, hence the casts here and below.
    // They are well defined as long as the scope object itself is not declared const.
    ThemeController& themeController() const override { return const_cast<ThemeController&>(theme); }
    Preferences& preferences() const override { return const_cast<InMemoryPreferences&>(prefs); }
    ImageStorage& imageStorage() const override { return const_cast<ImageStorage&>(images); }
    // Null here and in shell(): code that uses either without a check would crash under this
    // scope.
    std::shared_ptr<FileSelection> fileSelection() const override { return nullptr; }
    const ToolLookup& toolLookup() const override { return tools; }
    const AppRoutes& routes() const override { return appRoutes; }
    ShellControl* shell() const override { return nullptr; }
    PerformanceController& performances() const override
    {
        return const_cast<PerformanceController&>(performanceController);
    }
    PracticeStats& practiceStats() override { return stats; }
    NotesController& notes() const override { return const_cast<NotesController&>(notesController); }
    SetlistController& setlists() const override { return const_cast<SetlistController&>(setlistController); }
    AudioStorage& audioStorage() const override { return const_cast<AudioStorage&>(audio); }
    Clock& clock() const override { return Clock::instance(); }
    StageSettings& stageSettings() override { return stage; }
    LyricsHistory& lyricsHistory() override { return history; }
    LyricsEditorServices lyricsEditorServices() const override
    {
        return {const_cast<InMemoryPreferences&>(prefs), Clock::instance(), nullptr, {}, {}};
    }
    PluginRegistry& registry() const override { return const_cast<PluginRegistry&>(plugins); }

    // Comes first because the theme, notes controller, stats and stage settings are constructed
    // from it; it is likewise destroyed last.
    InMemoryPreferences prefs;
    ThemeController theme;
    ImageStorage images;
    AudioStorage audio;
    TrashStore trash;
    LyricsHistory history;
    JsonNoteRepository noteStore;
    JsonFolderRepository folderStore;
    JsonSongRepository songStore;
    JsonSetlistRepository setlistStore;
    JsonPerformanceRepository projectStore;
    // The controllers must stay below the stores, trash and audio storage passed to their
    // constructors; moved above, they would be handed objects not yet constructed.
    NotesController notesController;
    SetlistController setlistController;
    PerformanceController performanceController;
    PracticeStats stats;
    StageSettings stage;
    std::shared_ptr<FakeMicrophoneRecording> microphone = std::make_shared<FakeMicrophoneRecording>();
    PluginRegistry plugins;
    NoToolLookup tools;
    AppRoutes appRoutes;
};
