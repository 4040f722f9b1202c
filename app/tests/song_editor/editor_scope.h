/*
 * Gives the song editor what it asks for in tests: controllers and JSON stores that share one data
 * folder, preferences kept in memory, and fakes in place of files, sharing, microphone and
 * playback. Tests steer it through the public members, while the editor reaches the same objects
 * through the overrides. The private members depend on one another by reference, so the order in
 * which they are declared is part of how the scope works.
 */
#pragma once

#include "core/preferences.h"
#include "data/audio_storage.h"
#include "data/image_storage.h"
#include "data/lyrics_history.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/notes/notes_controller.h"
#include "features/notes/screens/editor/song_editor_scope.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/theme_controller.h"
#include "platform/fakes/fake_file_selection.h"
#include "platform/fakes/fake_microphone_recording.h"
#include "platform/fakes/fake_sharing.h"
#include "platform/playback/fake_playback_engine.h"
#include "platform/plugin_registry.h"

#include <memory>

// The editor's scope over the real JSON stores of a temporary data folder, fakes for the platform
// facilities, and the fixture's manual clock.
class EditorScope final : public SongEditorScope
{
public:
    // Keeps a reference to clock, which therefore has to outlive the scope.
    EditorScope(const QString& dataDir, ManualClock& clock);

    ThemeController& themeController() const override { return *m_theme; }
    Preferences& preferences() const override { return m_prefs; }
    ImageStorage& imageStorage() const override { return m_images; }
    std::shared_ptr<FileSelection> fileSelection() const override { return files; }
    const ToolLookup& toolLookup() const override { return m_tools; }
    const AppRoutes& routes() const override { return appRoutes; }
    // There is no app shell around the editor here, so callers get null.
    ShellControl* shell() const override { return nullptr; }
    NotesController& notes() const override { return m_notes; }
    SetlistController& setlists() const override { return m_setlists; }
    PerformanceController& performances() const override { return m_performances; }
    AudioStorage& audioStorage() const override { return m_audio; }
    Clock& clock() const override { return m_clock; }
    std::shared_ptr<Sharing> sharing() const override { return sharer; }
    LyricsHistory& lyricsHistory() override { return m_history; }
    PluginRegistry& registry() const override { return m_registry; }
    LyricsEditorServices lyricsEditorServices() const override { return {m_prefs, m_clock, nullptr, {}, {}}; }

    // routes() returns this very object, so a page set here by a test is seen by the next lookup.
    AppRoutes appRoutes;
    std::shared_ptr<FakeFileSelection> files = std::make_shared<FakeFileSelection>();
    std::shared_ptr<FakeSharing> sharer = std::make_shared<FakeSharing>();
    std::shared_ptr<FakeMicrophoneRecording> microphone = std::make_shared<FakeMicrophoneRecording>();
    std::shared_ptr<FakePlaybackEngine> engine = std::make_shared<FakePlaybackEngine>();

private:
    ManualClock& m_clock;
    // Mutable, like others below, because const getters hand out non-const references.
    mutable InMemoryPreferences m_prefs;
    std::unique_ptr<ThemeController> m_theme;
    mutable ImageStorage m_images;
    NoToolLookup m_tools;
    mutable PluginRegistry m_registry;
    // Stores come before the controllers that hold references to them. Members are built in
    // declaration order and destroyed in reverse, so moving a controller above its stores would
    // pass it objects that don't exist yet.
    JsonNoteRepository m_noteStore;
    JsonFolderRepository m_folderStore;
    JsonSongRepository m_songStore;
    JsonSetlistRepository m_setlistStore;
    JsonPerformanceRepository m_demoStore;
    mutable AudioStorage m_audio;
    TrashStore m_trash;
    mutable NotesController m_notes;
    mutable SetlistController m_setlists;
    mutable PerformanceController m_performances;
    LyricsHistory m_history;
};

