#pragma once

#include "app/reminder_sync.h"
#include "data/repositories.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class AppLifecycle;
class AppScope;
class AuthController;
class AutoUploadTarget;
class Clock;
class PluginRegistry;
class Preferences;

// The fresh stores of one start: the library's five and the favourite lyrics.
struct StartupStores {
    std::unique_ptr<NoteRepository> notes;
    std::unique_ptr<FolderRepository> folders;
    std::unique_ptr<SongRepository> songs;
    std::unique_ptr<SetlistRepository> setlists;
    std::unique_ptr<PerformanceRepository> performances;
    std::unique_ptr<LyricsRepository> lyrics;

    // The JSON stores of the data folder.
    static StartupStores jsonFiles();
};

// What the start-up takes from its surroundings: the entry passes the real facilities, tests
// pass fakes and run every step headless. All objects must outlive the start-up's result.
struct StartupHost {
    // The data folder (created when missing); throws when it cannot be made.
    std::function<QString()> dataDir;
    Clock* clock = nullptr;
    // Opens the preferences store (awaited at its step).
    std::function<QCoro::Task<std::unique_ptr<Preferences>>()> openPreferences;
    PluginRegistry* registry = nullptr;
    AppLifecycle* lifecycle = nullptr;
    // The notification service's two sync operations, over the opened preferences.
    std::function<ReminderSync::Target(Preferences&)> reminders;
    // The cloud backup as the library-change listener reaches it, over the opened preferences.
    std::function<std::unique_ptr<AutoUploadTarget>(Preferences&)> uploads;
    // The automatic-backup check, started 8 s after the interface (not forced).
    std::function<QCoro::Task<bool>(Preferences&)> autoBackup;
    // The account controller; its constructor starts the account status check.
    std::function<std::unique_ptr<AuthController>(Preferences&, PluginRegistry&)> makeAuth;
    std::function<StartupStores()> makeStores;
    // Builds the root application around the scope and shows it.
    std::function<void(AppScope&)> showRoot;
    // Called with the name of each step as it begins ("log", "crash hooks", "preferences",
    // "storages", "lyrics", "controllers", "loads", "note hook", "auth", "theme", "scope",
    // "timers", then at the library-loaded point "seeding", "reminders", "listener"); may be empty.
    std::function<void(const QString&)> trace;
};

// Everything the start-up made; it lives as long as the application.
class StartupContext;

// The application's start: the log and crash hooks, preferences and storages, the three library
// controllers loading side by side while the interface is built, the account and theme
// controllers, the scope and the root view, the delayed backup check (8 s) and trash purge
// (15 s), and, once the library has loaded, the first-run seeding, the reminder sync and the
// library-change listener. Completes once all of that is started and registered, answering what
// was made; only the log, the preferences and the image storage are awaited.
QCoro::Task<std::unique_ptr<StartupContext>> appMain(StartupHost host);
