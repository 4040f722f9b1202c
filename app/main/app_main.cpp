#include "main/app_main.h"

#include "app/app_scope.h"
#include "app/auto_upload_target.h"
#include "app/crash_hooks.h"
#include "app/library_change_listener.h"
#include "app/library_loaded_point.h"
#include "app/sample_content.h"
#include "core/app_lifecycle.h"
#include "core/app_log.h"
#include "core/async.h"
#include "core/backend_options.h"
#include "core/preferences.h"
#include "data/audio_storage.h"
#include "data/image_storage.h"
#include "data/trash_store.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"
#include "kit/theme/theme_controller.h"
#include "main/startup_context.h"
#include "services/auth/auth_controller.h"
#include "services/lyrics_api.h"

#include <QFuture>
#include <QPromise>
#include <QTimer>

#include <qcoro/qcorofuture.h>

#include <cstdio>

namespace {

constexpr qint64 kAutoBackupDelayMs = 8000;
constexpr qint64 kPurgeDelayMs = 15000;

QCoro::Task<> ignoreResult(QCoro::Task<bool> task) { co_await std::move(task); }

// One turn of the event loop.
QCoro::Task<> nextTurn()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> turned = promise->future();
    QTimer::singleShot(0, [promise]() { promise->finish(); });
    co_await turned;
}

// Continuation A. The seeding waits one turn of the event loop so that the library-change
// listener, started right after it, is attached before the seeding's (or the stamping's) first
// change notifies, however fast the preferences store answers: seeded content counts as a
// local change.
QCoro::Task<> seedWhenListening(StartupContext& c)
{
    co_await nextTurn();
    QCoro::Task<> seeding = seedSampleContentIfFirstRun(*c.notes, *c.performances, *c.preferences, *c.setlists);
    co_await std::move(seeding);
}

} // namespace

StartupStores StartupStores::jsonFiles()
{
    StartupStores stores;
    stores.notes = std::make_unique<JsonNoteRepository>();
    stores.folders = std::make_unique<JsonFolderRepository>();
    stores.songs = std::make_unique<JsonSongRepository>();
    stores.setlists = std::make_unique<JsonSetlistRepository>();
    stores.performances = std::make_unique<JsonPerformanceRepository>();
    stores.lyrics = std::make_unique<JsonLyricsRepository>();
    return stores;
}

StartupContext::~StartupContext()
{
    if (autoBackupTimer != 0)
        host.clock->cancelTimer(autoBackupTimer);
    if (purgeTimer != 0)
        host.clock->cancelTimer(purgeTimer);
    // The continuations must not start once their objects are going.
    listener.reset();
    reminderSync.reset();
    libraryLoaded.reset();
}

QCoro::Task<std::unique_ptr<StartupContext>> appMain(StartupHost startupHost)
{
    auto context = std::make_unique<StartupContext>(std::move(startupHost));
    StartupContext& c = *context;
    const StartupHost& host = c.host;
    Clock& clock = *host.clock;
    const auto step = [&host](const char* name) {
        if (host.trace)
            host.trace(QString::fromLatin1(name));
    };

    // 1. The host made the QApplication before calling the entry.
    // 2. The log, over the data folder. Without a data folder it stays on the console.
    step("log");
    AppLog::setClock(&clock);
    QString dataDirError;
    try {
        c.dataDir = host.dataDir();
        AppLog::init(c.dataDir);
    } catch (const std::exception& e) {
        // The loads fail on their own (the stores look the folder up again): nothing is seeded or written.
        dataDirError = QString::fromUtf8(e.what());
        std::fprintf(stderr, "[log] init failed: %s\n", e.what());
    }

    // 3.
    step("crash hooks");
    installCrashHooks();

    // 4.
    step("preferences");
    QCoro::Task<std::unique_ptr<Preferences>> opening = host.openPreferences();
    c.preferences = co_await std::move(opening);
    Preferences& preferences = *c.preferences;
    AppLog::setPreferences(&preferences);
    if (!preferences.loadError().isEmpty())
        AppLog::log(QStringLiteral("app"), QStringLiteral("preferences unreadable (%1); kept aside as %2")
                                               .arg(preferences.loadError(), preferences.unreadableAsideName()));

    // The process's notification service and cloud backup exist from here on, for every screen.
    c.reminderTarget = host.reminders(preferences);
    c.uploads = host.uploads(preferences);

    // 5.
    step("storages");
    c.audio = std::make_unique<AudioStorage>(c.dataDir, clock);
    c.images = std::make_unique<ImageStorage>(c.dataDir, clock);
    QString imagesError = dataDirError;
    if (imagesError.isEmpty()) {
        try {
            QCoro::Task<> creating = c.images->init();
            co_await std::move(creating);
        } catch (const std::exception& e) {
            imagesError = QString::fromUtf8(e.what());
        }
    }
    // Photos fail when used; the window opens anyway.
    if (!imagesError.isEmpty())
        AppLog::log(QStringLiteral("app"), QStringLiteral("images folder unavailable: %1").arg(imagesError));
    c.trash = std::make_unique<TrashStore>(c.dataDir, clock);

    // 6.
    step("lyrics");
    c.stores = host.makeStores();
    c.lyricsApi = std::make_unique<LyricsApi>(DefaultFirebaseOptions::fromPreferences(preferences), clock);

    // 7. No file work yet.
    step("controllers");
    c.notes = std::make_unique<NotesController>(*c.stores.notes, *c.audio, *c.stores.folders, preferences, *c.trash, clock);
    c.setlists = std::make_unique<SetlistController>(*c.stores.songs, *c.stores.setlists, *c.trash, clock);
    c.performances = std::make_unique<PerformanceController>(*c.stores.performances, *c.audio, *c.trash, clock);

    // 8. The three loads side by side, joined in the library-loaded point.
    step("loads");
    c.libraryLoaded = std::make_unique<LibraryLoadedPoint>(c.notes->load(), c.setlists->load(), c.performances->load());
    c.libraryLoaded->then([&c, step]() {
        step("seeding");
        return seedWhenListening(c);
    });

    // 9. Both mirrors of a saved song run side by side.
    step("note hook");
    SetlistController* setlists = c.setlists.get();
    PerformanceController* performances = c.performances.get();
    c.notes->setOnNoteChanged([setlists, performances](const std::shared_ptr<Note>& note) {
        fireAndForget(setlists->syncFromNote(*note));
        fireAndForget(performances->syncFromNote(*note));
    });

    // 10.
    step("auth");
    c.auth = host.makeAuth(preferences, *host.registry);
    step("theme");
    c.theme = std::make_unique<ThemeController>(preferences);

    // 11. From here the interface is live; nothing above waited for a load.
    step("scope");
    c.scope = std::make_unique<AppScope>(AppScope::Given{
        .registry = *host.registry,
        .clock = clock,
        .preferences = preferences,
        .dataDir = c.dataDir,
        .auth = *c.auth,
        .theme = *c.theme,
        .audio = *c.audio,
        .images = *c.images,
        .notes = *c.notes,
        .setlists = *c.setlists,
        .performances = *c.performances,
        .trash = *c.trash,
        .libraryLoaded = *c.libraryLoaded,
        .lifecycle = *host.lifecycle,
        .lyricsApi = *c.lyricsApi,
        .lyricsRepository = *c.stores.lyrics,
    });
    host.showRoot(*c.scope);

    // 12. Whether or not the library has loaded.
    step("timers");
    c.autoBackupTimer = clock.startTimer(kAutoBackupDelayMs, [&c]() {
        c.autoBackupTimer = 0;
        fireAndForget(ignoreResult(c.host.autoBackup(*c.preferences)));
    });
    c.purgeTimer = clock.startTimer(kPurgeDelayMs, [&c]() {
        c.purgeTimer = 0;
        fireAndForget(c.trash->purgeExpired());
    });

    // 13.
    c.libraryLoaded->then([&c, step]() {
        step("reminders");
        c.reminderSync = std::make_unique<ReminderSync>(*c.setlists, c.reminderTarget, *c.host.clock);
        return c.reminderSync->start();
    });

    // 14.
    c.libraryLoaded->then([&c, step]() -> QCoro::Task<> {
        step("listener");
        c.listener = std::make_unique<LibraryChangeListener>(*c.preferences, *c.auth, *c.uploads,
            *c.host.lifecycle, *c.host.clock);
        c.listener->attach(*c.notes, *c.setlists, *c.performances);
        return completedTask();
    });

    co_return std::move(context);
}
