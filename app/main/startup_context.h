/*
 * Keeps alive everything one start creates. appMain fills the members step by step, and its timers
 * and library-loaded continuations capture a reference to the context, so it stays at one address
 * on the heap while only the owning pointer is handed on.
 */
#pragma once

#include "app/app_scope.h"
#include "app/auto_upload_target.h"
#include "app/library_change_listener.h"
#include "app/library_loaded_point.h"
#include "app/reminder_sync.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "data/audio_storage.h"
#include "data/image_storage.h"
#include "data/trash_store.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"
#include "kit/theme/theme_controller.h"
#include "main/app_main.h"
#include "services/auth/auth_controller.h"
#include "services/lyrics_api.h"

#include <memory>

// The objects of one start, in the order they were made; destroyed in reverse, with the
// delayed jobs dropped.
class StartupContext
{
public:
    explicit StartupContext(StartupHost host) : host(std::move(host)) {}
    ~StartupContext();
    StartupContext(const StartupContext&) = delete;
    StartupContext& operator=(const StartupContext&) = delete;

    // Declared first so that it goes last: the destructor still cancels timers through host.clock.
    StartupHost host;
    QString dataDir;
    std::unique_ptr<Preferences> preferences;
    ReminderSync::Target reminderTarget;
    std::unique_ptr<AutoUploadTarget> uploads;
    std::unique_ptr<AudioStorage> audio;
    std::unique_ptr<ImageStorage> images;
    std::unique_ptr<TrashStore> trash;
    // Must stay above the controllers, which are built on references into these repositories.
    StartupStores stores;
    std::unique_ptr<LyricsApi> lyricsApi;
    std::unique_ptr<NotesController> notes;
    std::unique_ptr<SetlistController> setlists;
    std::unique_ptr<PerformanceController> performances;
    std::unique_ptr<LibraryLoadedPoint> libraryLoaded;
    std::unique_ptr<AuthController> auth;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<AppScope> scope;
    // Zero means nothing is pending; each timer's callback zeroes its id first, so the destructor
    // cancels only timers that have not fired.
    Clock::TimerId autoBackupTimer = 0;
    Clock::TimerId purgeTimer = 0;
    // Null until the library has loaded.
    std::unique_ptr<ReminderSync> reminderSync;
    std::unique_ptr<LibraryChangeListener> listener;
};
