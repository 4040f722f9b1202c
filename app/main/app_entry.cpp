/*
 * Starts the application inside a window owned by a host process, through one exported C function.
 * That function prepares assets, fonts, plugins, HTTP and messaging, fills a StartupHost with
 * values and factories, and drives the start-up coroutine, waiting in a local event loop if it
 * suspends. The showRoot factory fills the scope's route table with functions that make pages,
 * then puts the root widget into the host's content widget. Those functions hold the scope by
 * reference, so it has to outlive them. Objects that must last beyond the entry call are kept in
 * one runtime struct.
 */
#include "main/app_entry.h"

#include "app/app_scope.h"
#include "app/auto_upload_target.h"
#include "app/crash_hooks.h"
#include "app/melvarra_app.h"
#include "channel/messenger_abi_bridge.h"
#include "core/app_lifecycle.h"
#include "core/assets.h"
#include "core/async.h"
#include "services/auth/auth_controller.h"
#include "core/backend_options.h"
#include "core/clock.h"
#include "core/net/http_client.h"
#include "core/net/http_transport_module.h"
#include "core/preferences.h"
#include "kit/furniture/shell_metrics.h"
#include "kit/theme/theme_fonts.h"
#include "services/tone/tone_player.h"
#include "kit/ui/after_first_paint.h"
#include "kit/ui/font_warmup.h"
#include "kit/ui/icon_font.h"
#include "platform/playback/audio_mixer.h"
#include "data/app_dirs.h"
#include "features/chords/screens/chords_screen.h"
#include "features/profile/profile_controller.h"
#include "features/rhymes/rhyme_engine.h"
#include "features/rhymes/screens/rhyme_screen.h"
#include "features/lyrics/ui/recent_chords.h"
#include "features/tools/screens/capo_calculator_screen.h"
#include "features/tools/screens/circle_of_fifths_screen.h"
#include "features/tools/screens/ear_training_screen.h"
#include "features/tools/screens/lyric_prompts_screen.h"
#include "features/tools/screens/strumming_screen.h"
#include "features/tools/screens/loop_lab_screen.h"
#include "features/tools/screens/jam_pad_screen.h"
#include "core/soundfont/soundfont_engine.h"
#include "features/metronome/metronome_engine.h"
#include "features/tools/screens/tool_registry_lookup.h"
#include "features/auth/sign_in_screen.h"
#include "features/settings/backup_screen.h"
#include "features/settings/recording_diagnostics_screen.h"
#include "features/settings/settings_screen.h"
#include "features/setlist/screens/setlist_detail_screen.h"
#include "features/setlist/screens/setlist_hub_screen.h"
#include "features/setlist/screens/stage_settings_screen.h"
#include "features/setlist/screens/performance_screen.h"
#include "features/setlist/screens/song_search_screen.h"
#include "features/setlist/screens/live_performance_sheet.h"
#include "features/setlist/screens/cover_search_screen.h"
#include "features/setlist/screens/library_song_editor.h"
#include "features/tools/screens/tools_for_this.h"
#include "features/tools/screens/tools_screen.h"
#include "features/notes/screens/songs_routes.h"
#include "features/notes/screens/editor/close_flush.h"
#include "features/notes/screens/editor/note_editor_screen.h"
#include "features/onboarding/onboarding_tour.h"
#include "features/onboarding/whats_new.h"
#include "features/shell/global_search_screen.h"
#include "features/shell/shell_routes.h"
#include "features/shell/root_shell.h"
#include "features/home/home_screen.h"
#include "platform/url_launcher.h"
#include "features/settings/auto_backup/auto_backup.h"
#include "main/app_main.h"
#include "main/startup_context.h"
#include "main/ui_probe.h"
#include "platform/account/account_service.h"
#include "platform/account/cloud_core.h"
#include "platform/linux_notification_platform.h"
#include "platform/plugin_registry.h"
#include "services/cloud_backup/cloud_backup_service.h"
#include "services/host_messenger.h"
#include "services/notification_service.h"
#include "features/tuner/create_tuner_engine.h"
#include "features/tuner/screens/tuner_screen.h"
#include "features/metronome/create_metronome_engine.h"
#include "features/metronome/screens/metronome_screen.h"
#include "features/lyrics/screens/lyrics_search_screen.h"
#include "features/voice/screens/hum_capture_screen.h"
#include "features/voice/screens/vocal_range_screen.h"
#include "features/voice/voice_warmup_engine.h"
#include "features/voice/screens/voice_warmup_screen.h"
#include "platform/playback/playback_engine.h"
#include "platform/microphone_recording.h"
#include "features/practice/screens/performances_hub_screen.h"
#include "features/practice/screens/performance_project_screen.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QImageReader>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

// What the app keeps alive for the life of the process; never freed, so nothing depends on the
// order of static destruction.
struct AppRuntime {
    // The StartupHost is given a pointer to this registry, so it has to stay at one address.
    PluginRegistry plugins;
    QtAppLifecycle* lifecycle = nullptr;
    // Empty until start-up calls the reminders factory; the instance pointer set there refers to
    // this object.
    std::unique_ptr<NotificationService> notifications;
    // The result of appMain, null until that has completed without an exception.
    std::unique_ptr<StartupContext> started;
};

// The first picture read from its content loads every image-format plugin, some twenty libraries,
// which the first page showing a standard icon waited for.
void loadImageFormats()
{
    // A one-pixel PNG written to memory and read back is enough. The reader gets neither a file
    // name nor a format, so it has to recognise the picture by its content. QImage is used because
    // this runs on a pool thread, where QPixmap is not generally usable.
    QImage dot(1, 1, QImage::Format_ARGB32);
    dot.fill(Qt::transparent);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    dot.save(&out, "PNG");
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader(&in).read();
}

// Nothing has to be waited for here, but the StartupHost expects a task. QCoro tasks start at
// once, so this one is already complete when the call returns.
QCoro::Task<std::unique_ptr<Preferences>> openPreferences() { co_return std::make_unique<Preferences>(); }

std::unique_ptr<AuthController> makeAuth(Preferences& preferences, PluginRegistry& registry)
{
    const QString core = QStringLiteral("cloud core");
    const QString accounts = QStringLiteral("cloud authentication");
    // A backend needs both facilities. If either is not registered, the controller is made without
    // a backend and the registry is not asked for something it does not hold.
    if (!registry.contains(core) || !registry.contains(accounts))
        return std::make_unique<AuthController>();
    return std::make_unique<AuthController>(AuthController::Backend{registry.get<CloudCore>(core),
        registry.get<AccountService>(accounts), DefaultFirebaseOptions::fromPreferences(preferences)});
}

// The Tools space and the tool pages this area builds.
void registerToolRoutes(AppScope& scope)
{
    AppRoutes& routes = scope.routes();
    // The functions stored here run when a page is opened, not now. They look up the profile, the
    // tool lookup and the playback or recording facilities at that moment, so those need not be
    // ready during registration.
    routes.toolsSpace = [&scope] { return new ToolsScreen(scope); };
    routes.toolsForThis = [&scope](const QStringList& toolIds, const QString& title) {
        return new ToolsForThis(scope.toolLookup(), toolIds, title);
    };
    // One factory serves both the tool page and the picker, which differ only in pick, the song
    // key and the parent. The picker is made without a parent, so the caller of that route has to
    // place the page or delete it. Each page gets a tone player of its own.
    const auto chords = [&scope](bool pick, const QString& songKey, QWidget* parent) -> QWidget* {
        return new ChordsScreen(scope, scope.profileController().profile(),
            std::make_unique<TonePlayer>(ToneVoice::guitar), pick, songKey, builtInChordShapes(), parent);
    };
    routes.toolScreens.insert(
        QStringLiteral("chords"), [chords](QWidget* parent) { return chords(false, QString(), parent); });
    routes.chordsPicker = [chords](const QString& songKey) { return chords(true, songKey, nullptr); };
    const auto rhymes = [&scope](bool pick, QWidget* parent) -> QWidget* {
        return new RhymeScreen(scope.toolLookup(), scope.preferences(),
            [](QString word, QString lang) { return RhymeEngine::instance().find(word, lang); }, pick, parent);
    };
    routes.toolScreens.insert(QStringLiteral("rhymes"), [rhymes](QWidget* parent) { return rhymes(false, parent); });
    routes.rhymePicker = [rhymes] { return rhymes(true, nullptr); };
    routes.toolScreens.insert(QStringLiteral("capo"), [&scope](QWidget* parent) -> QWidget* {
        return new CapoCalculatorScreen(scope.toolLookup(), false, QString(), parent);
    });
    routes.capoPicker = [&scope](const QString& songKey) -> QWidget* {
        return new CapoCalculatorScreen(scope.toolLookup(), true, songKey);
    };
    routes.toolScreens.insert(QStringLiteral("circleOfFifths"), [&scope](QWidget* parent) -> QWidget* {
        return new CircleOfFifthsScreen(scope.toolLookup(), std::make_unique<TonePlayer>(ToneVoice::piano), parent);
    });
    routes.toolScreens.insert(QStringLiteral("earTraining"), [&scope](QWidget* parent) -> QWidget* {
        // The generator is seeded afresh for each page, so opening the page again does not replay
        // the same sequence.
        return new EarTrainingScreen(scope.toolLookup(), scope.preferences(),
            std::make_unique<TonePlayer>(ToneVoice::guitar), std::mt19937(std::random_device{}()), parent);
    });
    routes.toolScreens.insert(QStringLiteral("prompts"), [&scope](QWidget* parent) -> QWidget* {
        return new LyricPromptsScreen(scope.toolLookup(), scope.routes(), std::mt19937(std::random_device{}()), parent);
    });
    routes.toolScreens.insert(QStringLiteral("strumming"), [&scope](QWidget* parent) -> QWidget* {
        return new StrummingScreen(scope.toolLookup(), std::make_unique<MetronomeEngine>(), parent);
    });
    routes.toolScreens.insert(QStringLiteral("lyrics"),
        [&scope](QWidget* parent) -> QWidget* { return new LyricsSearchScreen(scope, parent); });
    routes.toolScreens.insert(QStringLiteral("vocalRange"), [&scope](QWidget* parent) -> QWidget* {
        // The recording facility is fetched once for each page opened. The function passed on then
        // makes a new pitch source from that same facility whenever the screen asks for one, and
        // reads the preferences through the scope at that time.
        const auto capture = scope.registry().get<MicrophoneRecording>(QStringLiteral("microphone recording"));
        return new VocalRangeScreen(scope.toolLookup(), scope.preferences(),
            [capture, &scope] { return std::make_unique<TunerPitchSource>(capture, scope.preferences()); }, parent);
    });
    routes.toolScreens.insert(QStringLiteral("warmup"), [&scope](QWidget* parent) -> QWidget* {
        return new VoiceWarmupScreen(scope.toolLookup(), scope.preferences(), std::make_unique<VoiceWarmupEngine>(),
            parent);
    });
    routes.toolScreens.insert(QStringLiteral("humCapture"), [&scope](QWidget* parent) -> QWidget* {
        const auto capture = scope.registry().get<MicrophoneRecording>(QStringLiteral("microphone recording"));
        return new HumCaptureScreen(scope.toolLookup(), scope.routes(), scope.sharing(),
            [capture, &scope] { return std::make_unique<TunerPitchSource>(capture, scope.preferences()); },
            std::make_unique<TonePlayer>(ToneVoice::piano), parent);
    });
    // Serves two routes: loopLab passes on the caller's inputs, while the tool entry starts from
    // empty ones. The performances and the storage are borrowed from the scope, so they have to
    // outlive the page; the renderer belongs to the parts and moves into the screen with them.
    const auto loopLab = [&scope](LoopLabInputs inputs, QWidget* parent) -> QWidget* {
        LoopLabParts parts;
        parts.performances = &scope.performances();
        parts.storage = &scope.audioStorage();
        parts.engine = scope.registry().get<PlaybackEngine>(QStringLiteral("audio playback"));
        parts.renderer = std::make_unique<BackingLoopRenderer>();
        parts.random = std::mt19937(std::random_device{}());
        // Passed as a function so that opening the page does not by itself start the sound font
        // engine; that waits until the function is called.
        parts.startSoundFont = [] { SoundFontEngine::instance().ensureStarted(); };
        return new LoopLabScreen(scope, std::move(parts), std::move(inputs), parent);
    };
    routes.loopLab = [loopLab](LoopLabInputs inputs) { return loopLab(std::move(inputs), nullptr); };
    routes.toolScreens.insert(
        QStringLiteral("loopLab"), [loopLab](QWidget* parent) { return loopLab(LoopLabInputs{}, parent); });
    routes.toolScreens.insert(QStringLiteral("jamPad"), [&scope](QWidget* parent) -> QWidget* {
        // Ownership passes along a chain: the loop engine moves into the player and the player
        // into the page. The raw use of loop ends with the move below, after which the local
        // pointer is null.
        auto loop = std::make_unique<MetronomeEngine>(
            scope.registry().get<PlaybackEngine>(QStringLiteral("audio playback")));
        return new JamPadScreen(scope.toolLookup(), scope.routes(),
            std::make_unique<JamPadPlayer>(std::move(loop), std::make_unique<BackingJamLoopRenderer>()), parent);
    });
}

// The frame of the running app: Home over its four spaces, a new Home each time it shows.
QWidget* makeRootShell(AppScope& scope, QWidget* parent)
{
    RootShell::LandingFactory home = [&scope](QWidget* landing) -> QWidget* { return new HomeScreen(scope, landing); };
    return new RootShell(scope, home, scope.registry().get<UrlLauncher>(QStringLiteral("URL launching")), parent);
}

// Fills the host's window with the root application and tells the host once it is laid out.
void showRoot(const MelvarraHostContext& context, AppScope& scope)
{
    installUiProbeFromEnvironment();
    // The cast from the host's pointer is unchecked: contentParent has to point to a QWidget, and
    // the code below relies on that widget having a window.
    auto* parent = static_cast<QWidget*>(context.contentParent);
    // An empty folder id becomes nullopt, so the editor gets either a real id or no folder at all,
    // never an empty string.
    scope.routes().songEditor = [&scope](std::shared_ptr<Note> note, const QString& folderId, bool record) {
        return new NoteEditorScreen(scope, std::move(note), folderId.isEmpty() ? std::nullopt : std::optional(folderId),
            record);
    };
    // Closing and the minimum size concern the top-level window, so these calls use
    // parent->window(), which may be a different widget from the content parent.
    flushEditorsBeforeClose(parent->window());
    parent->window()->setMinimumSize(kSmallestWindow);
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(parent);
    content->setObjectName(QStringLiteral("appContent"));
    layout->addWidget(content);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // The page factories call scope.toolLookup() when they run, so the lookup is put in place
    // before the root widget is made and any page can be opened.
    scope.setToolLookup(std::make_unique<ToolRegistryLookup>(scope.preferences(), scope.routes()));
    RecentChords::instance().setPreferences(&scope.preferences());
    scope.routes().settings = [&scope]() -> QWidget* { return new SettingsScreen(scope); };
    scope.routes().backup = [&scope]() -> QWidget* { return new BackupScreen(scope); };
    scope.routes().signIn = [&scope](bool, bool createAccount) -> QWidget* {
        return new SignInScreen(scope.authController(), scope.themeController(), createAccount);
    };
    scope.routes().recordingDiagnostics = [&scope]() -> QWidget* {
        const QString facility = QStringLiteral("microphone recording");
        // This page can open even where no recording facility is registered: the registry is asked
        // first, and the screen receives null instead of a facility.
        return new RecordingDiagnosticsScreen(scope.registry().contains(facility)
                ? scope.registry().get<MicrophoneRecording>(facility)
                : nullptr,
            scope.preferences(), scope.sharing(), appDataDir());
    };
    scope.routes().gigsSpace = [&scope]() -> QWidget* { return new SetlistHubScreen(scope); };
    scope.routes().setlistPage = [&scope](std::shared_ptr<Setlist> setlist) -> QWidget* {
        return new SetlistDetailScreen(scope, std::move(setlist));
    };
    registerToolRoutes(scope);
    registerSongsRoutes(scope.routes(), scope);
    scope.routes().toolScreens.insert(QStringLiteral("tuner"), [&scope](QWidget* parent) -> QWidget* {
        TunerScreenParts parts;
        // A new engine is made for each tuner page and moved in with the other parts, so two
        // openings do not share engine state through this route.
        parts.engine = createTunerEngine(
            scope.registry().get<MicrophoneRecording>(QStringLiteral("microphone recording")), scope.preferences());
        parts.tones = std::make_unique<TonePlayer>();
        parts.urls = scope.registry().get<UrlLauncher>(QStringLiteral("URL launching"));
        parts.soundSettings = findSoundSettingsProgram();
        return new TunerScreen(scope, std::move(parts), parent);
    });
    scope.routes().toolScreens.insert(QStringLiteral("metronome"), [&scope](QWidget* parent) -> QWidget* {
        MetronomeScreenParts parts;
        parts.engine = createMetronomeEngine(scope.registry().get<PlaybackEngine>(QStringLiteral("audio playback")));
        return new MetronomeScreen(scope, std::move(parts), parent);
    });
    registerShellRoutes(scope.routes(), scope);
    scope.routes().studioSpace = [&scope]() -> QWidget* { return new PerformancesHubScreen(scope); };
    scope.routes().stageSettings = [&scope]() -> QWidget* { return new StageSettingsScreen(scope.stageSettings()); };
    scope.routes().stageView = [&scope](std::shared_ptr<Song> song, std::shared_ptr<Setlist> setlist, bool rehearsal,
                                   QStringList cues) -> QWidget* {
        // Without a song the route answers null and makes no page, so its callers have to test the
        // result before they place it.
        return song ? new PerformanceScreen(scope, std::move(song), std::move(setlist), rehearsal, std::move(cues)) : nullptr;
    };
    scope.routes().songSearch = [&scope]() -> QWidget* { return new SongSearchScreen(scope); };
    scope.routes().demoProject = [&scope](const QString& id) -> QWidget* {
        return new PerformanceProjectScreen(scope, id);
    };
    scope.routes().livePerformance = [&scope](QWidget* context, const QString& setlistId, int index, const QString& title) {
        // The route returns without waiting for the sheet. Nothing here receives its result, so
        // anything that must happen after it closes belongs in the sheet's own code.
        fireAndForget(showLivePerformanceSheet(context, scope, setlistId, index, title));
    };
    scope.routes().addCover = [&scope](QWidget* context) { fireAndForget(showAddCoverSheet(context, scope)); };
    scope.routes().librarySongEditor = [&scope](std::shared_ptr<Song> song, SongCategory category) -> QWidget* {
        return new SongEditorScreen(scope, std::move(song), category);
    };
    // Made after the routes are filled, because building the root may already open pages through
    // them. It receives a factory for the shell instead of a finished widget, so the shell can be
    // built again under whatever parent is passed in.
    auto* app = new MelvarraApp(
        scope, [&scope](QWidget* parent) -> QWidget* { return makeRootShell(scope, parent); }, content);
    contentLayout->addWidget(app);
    parent->setWindowTitle(app->windowTitle());
    // Qt would otherwise settle the layout in a later event. Doing it now gives the content its
    // geometry before the host is told that the frame is ready.
    layout->activate();

    // On a worker once the window is on screen, so the first frame does not share the machine with it.
    afterFirstPaint(parent->window(), []() { QThreadPool::globalInstance()->start(loadImageFormats); });
    // Registered to be made at first use, the mixer is made here, so the first page that plays does
    // not build its tables in the click's turn either.
    afterFirstPaint(parent->window(), []() { QThreadPool::globalInstance()->start([] { sharedAudioMixer(); }); });
    // Unlike the two jobs above, this is not sent to the thread pool: it is handed a widget, and
    // Qt allows widgets to be used only in the interface thread.
    afterFirstPaint(parent->window(), [window = parent->window()]() { warmTextStyles(window); });
    const auto frameReady = context.frameReady;
    // The callback and its argument are copied out, so the timer below does not refer to the
    // context parameter after this function has returned.
    void* host = context.host;
    // The zero delay puts the call in a later turn of the event loop, after this function has
    // finished. With parent as the context object, the call is dropped if that widget is destroyed
    // first.
    QTimer::singleShot(0, parent, [frameReady, host]() {
        if (frameReady)
            frameReady(host);
    });
}

// Bridges the start-up coroutine to a caller that is not one. The references to done, error and
// loop point into startToEnd's frame, so they are valid only while that function is waiting.
QCoro::Task<> driveToEnd(QCoro::Task<std::unique_ptr<StartupContext>> task, AppRuntime& runtime, bool& done,
    std::exception_ptr& error, QEventLoop& loop)
{
    try {
        runtime.started = co_await std::move(task);
    } catch (...) {
        // Nothing awaits this driver, so an exception that left it would remain unseen in its
        // task. It is stored instead, and startToEnd throws it again outside the event loop, which
        // Qt does not support throwing through.
        error = std::current_exception();
    }
    // Both signals are needed. If appMain finishes without suspending, this runs before exec() and
    // quit() has no effect, so only the flag keeps startToEnd from waiting for ever. If it did
    // suspend, quit() ends the loop that is already running.
    done = true;
    loop.quit();
}

// Runs the start-up until it has built the interface and registered the rest (it waits for no
// load), so the entry answers whether the application started; the host's loop has not begun.
void startToEnd(AppRuntime& runtime, StartupHost host)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    // The driver runs at once, up to its first real wait, so start-up may already be over when
    // this call returns.
    QCoro::Task<> driver = driveToEnd(appMain(std::move(host)), runtime, done, error, loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

} // namespace

// Answers 0 once start-up has finished, 2 when the context is null, too old or has no content
// parent, and 3 when start-up threw a std::exception, whose message goes to stderr. The catch is
// here because a C caller cannot handle C++ exceptions. A result of 0 does not mean that the
// application has ended: its widgets live on in the host's event loop.
extern "C" __attribute__((visibility("default"))) int melvarra_app_main(const MelvarraHostContext* context)
{
    // The order matters: the version is tested before contentParent is read. A context with a
    // newer version than this code knows is accepted.
    if (!context || context->version < MELVARRA_HOST_CONTEXT_VERSION || !context->contentParent)
        return 2;
    try {
        // Being static, the pointer can be used in the lambdas below without a capture, and a
        // further call would reuse the same runtime.
        static AppRuntime* runtime = new AppRuntime;
        setAssetRoot(QString::fromUtf8(context->dataDir) + QStringLiteral("/assets"));
        // Before all else: the faces wait for the system's font list, still being read, and the
        // first screen waits for the faces.
        startLoadingThemeFonts(registerIconFont);
        // The platform facilities come first, before any screen.
        registerPlugins(runtime->plugins);

        HttpClient::setTransport(
            HttpTransportModule::at(QString::fromUtf8(context->dataDir) + QStringLiteral("/libmelvarra_http.so")));
        // The hook and the messenger are optional; a host that leaves either one null simply goes
        // without it.
        if (context->setUncaughtErrorHook)
            context->setUncaughtErrorHook(context->host, reportToolkitError);
        if (context->messenger)
            setHostMessenger(std::make_shared<AbiMessenger>(*context->messenger));
        runtime->lifecycle = new QtAppLifecycle(QCoreApplication::instance());

        // The arguments are not used.
        const MelvarraHostContext hostContext = *context;
        // Gathers what start-up needs from the platform. The factories that take Preferences can
        // run only after openPreferences has delivered them, so start-up chooses the moment and
        // this code only supplies the means.
        StartupHost host;
        host.dataDir = appDataDir;
        host.clock = &Clock::instance();
        host.openPreferences = openPreferences;
        host.registry = &runtime->plugins;
        host.lifecycle = runtime->lifecycle;
        host.reminders = [](Preferences& preferences) {
            // The runtime owns the service because setInstance receives only a raw pointer.
            // Calling this factory again would destroy the earlier service, leaving users of the
            // old pointer with nothing valid.
            runtime->notifications =
                std::make_unique<NotificationService>(preferences, std::make_shared<LinuxNotificationPlatform>());
            NotificationService::setInstance(runtime->notifications.get());
            return ReminderSync::targetOf(*runtime->notifications);
        };
        host.uploads = [](Preferences& preferences) -> std::unique_ptr<AutoUploadTarget> {
            // The target is made without arguments, so the shared service is given the preferences
            // first.
            CloudBackupService::configureInstance(preferences);
            return std::make_unique<CloudAutoUploadTarget>();
        };
        host.autoBackup = [](Preferences& preferences) { return runAutoBackupIfDue(preferences); };
        host.makeAuth = makeAuth;
        host.makeStores = StartupStores::jsonFiles;
        // The lambda carries its own copy of the context struct, so it does not depend on the
        // host's struct when the interface is built. The pointers inside are copied as they are
        // and still have to be valid then.
        host.showRoot = [hostContext](AppScope& scope) { showRoot(hostContext, scope); };
        startToEnd(*runtime, std::move(host));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "melvarra: the application could not start: %s\n", e.what());
        return 3;
    }
}
