/*
 * Wires the stores, controllers and route table that the lyrics pages ask a LyricsScope for, so
 * that tests can run real pages. Everything rests on three things passed in: a data folder, a
 * server base address and a clock. The stores go into the controllers, and the pages reach both
 * through the overridden getters. Tests also use the public members directly, for example to await
 * a load or look at what a save produced.
 */
#pragma once

#include "core/backend_options.h"
#include "core/preferences.h"
#include "data/audio_storage.h"
#include "data/image_storage.h"
#include "data/lyrics_history.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/lyrics/lyrics_controller.h"
#include "features/lyrics/screens/lyrics_scope.h"
#include "features/lyrics/screens/lyrics_search_screen.h"
#include "features/notes/notes_controller.h"
#include "features/setlist/setlist_controller.h"
#include "features/tools/screens/tool_registry_lookup.h"
#include "kit/furniture/app_routes.h"
#include "kit/theme/theme_controller.h"
#include "services/lyrics_api.h"

// The Lyrics tool's scope over real stores in a temporary folder and the search client pointed
// at a local server.
class LyricsTestScope final : public LyricsScope
{
public:
    // The clock is kept by reference and must outlive the scope. Members are built in the order
    // they are declared, whatever the order written here, so each store has to be declared above
    // the controller that takes it.
    LyricsTestScope(const QString& dataDir, const QString& serviceBase, Clock& clock)
        : m_clock(clock), theme(prefs), images(dataDir, clock), audio(dataDir, clock), trash(dataDir, clock),
          history(dataDir, clock), noteStore(dataDir), folderStore(dataDir), songStore(dataDir),
          setlistStore(dataDir), lyricsStore(dataDir), api(optionsAt(serviceBase), clock),
          notesController(noteStore, audio, folderStore, prefs, trash, clock),
          setlistController(songStore, setlistStore, trash, clock), lyricsController(api, lyricsStore, clock),
          tools(prefs, appRoutes)
    {
        // As the app registers it.
        appRoutes.toolScreens.insert(QStringLiteral("lyrics"), [this](QWidget* parent) -> QWidget* {
            // The page gets this very scope, so the scope must stay alive and in place for as long
            // as the route can be opened.
            return new LyricsSearchScreen(*this, parent);
        });
    }

    ThemeController& themeController() const override { return theme; }
    Preferences& preferences() const override { return prefs; }
    ImageStorage& imageStorage() const override { return images; }
    // Null, as shell() is, so a page shown over this scope has to work without either.
    std::shared_ptr<FileSelection> fileSelection() const override { return nullptr; }
    const ToolLookup& toolLookup() const override { return tools; }
    const AppRoutes& routes() const override { return appRoutes; }
    ShellControl* shell() const override { return nullptr; }
    LyricsController& lyrics() override { return lyricsController; }
    LyricsHistory& lyricsHistory() override { return history; }
    SetlistController& setlists() const override { return setlistController; }
    NotesController& notes() const override { return notesController; }
    Clock& clock() const override { return m_clock; }
    LyricsEditorServices lyricsEditorServices() const override { return {prefs, m_clock, nullptr, {}, {}}; }

    static DefaultFirebaseOptions optionsAt(const QString& base)
    {
        DefaultFirebaseOptions options = DefaultFirebaseOptions::buildDefaults();
        options.lyricsUrl = base + QStringLiteral("/api");
        return options;
    }

    Clock& m_clock;
    // Mutable, like the other members handed out below, because the const getters return non-const
    // references.
    mutable InMemoryPreferences prefs;
    mutable ThemeController theme;
    mutable ImageStorage images;
    AudioStorage audio;
    TrashStore trash;
    LyricsHistory history;
    JsonNoteRepository noteStore;
    JsonFolderRepository folderStore;
    JsonSongRepository songStore;
    JsonSetlistRepository setlistStore;
    JsonLyricsRepository lyricsStore;
    LyricsApi api;
    mutable NotesController notesController;
    mutable SetlistController setlistController;
    LyricsController lyricsController;
    AppRoutes appRoutes;
    ToolRegistryLookup tools;
};

