#pragma once

#include "kit/furniture/app_routes.h"
#include "kit/furniture/page_scope.h"
#include "kit/furniture/tool_lookup.h"
#include "data/repositories.h"
#include "features/home/shell_scope.h"
#include "features/lyrics/ui/editor/lyrics_editor_services.h"
#include "features/setlist/screens/setlist_scope.h"
#include "features/notes/screens/songs_scope.h"
#include "features/notes/screens/editor/song_editor_scope.h"
#include "features/settings/backup/library_reloader.h"
#include "features/settings/settings_scope.h"
#include "features/practice/screens/studio/practice_scope.h"
#include "features/lyrics/screens/lyrics_scope.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class AnnouncementService;
class AppLifecycle;
class AudioStorage;
class AuthController;
class CloudSync;
class Clock;
class LibraryLoadedPoint;
class LocalBackup;
class LyricsApi;
class LyricsController;
class LyricsHistory;
class NotesController;
class PerformanceController;
class PluginRegistry;
class PracticeStats;
class ProfileController;
class SetlistController;
class Sharing;
class ShowClock;
class StageSettings;
class TrashStore;
class UpdateService;

// The application's one dependency scope, made by the start-up and handed to every screen. It
// offers the app-wide objects in this order: account, theme, (profile: a later addition, third),
// audio storage, image storage, lyrics history, songs, lyrics search, gigs side, stage settings,
// demos, practice statistics. The given ones were made by the start-up; the others are made the
// first time they are asked for, once, and owned here. Beside them: the platform facilities, the
// clock, the trash, the library-loaded point, the lifecycle, the announcement and update
// services, the show clock, the library reload steps of the restores, the tool registry, the
// route factories and the root shell's control.
// Each area's scope interface (the screens' view of this one) is a base, one per line.
class AppScope final
    : public virtual PageScope
    , public SettingsScope
    , public SetlistScope
    , public virtual SongsScope
    , public SongEditorScope
    , public ShellScope
    , public PracticeScope
    , public LyricsScope
{
public:
    // What the start-up made before the scope; all must outlive it.
    struct Given {
        PluginRegistry& registry;
        Clock& clock;
        Preferences& preferences;
        QString dataDir;
        AuthController& auth;
        ThemeController& theme;
        AudioStorage& audio;
        ImageStorage& images;
        NotesController& notes;
        SetlistController& setlists;
        PerformanceController& performances;
        TrashStore& trash;
        LibraryLoadedPoint& libraryLoaded;
        AppLifecycle& lifecycle;
        LyricsApi& lyricsApi;
        LyricsRepository& lyricsRepository;
    };

    static constexpr int kLyricsHistoryLimit = 20;

    explicit AppScope(Given given, std::unique_ptr<ToolLookup> tools = nullptr);
    ~AppScope() override;

    // ---- the twelve, in order
    AuthController& authController() const { return m_given.auth; }
    ThemeController& themeController() const override { return m_given.theme; }
    AudioStorage& audioStorage() const { return m_given.audio; }
    ImageStorage& imageStorage() const override { return m_given.images; }
    LyricsHistory& lyricsHistory();
    NotesController& notes() const { return m_given.notes; }
    // Made with its load started (not awaited).
    LyricsController& lyrics();
    SetlistController& setlists() const { return m_given.setlists; }
    StageSettings& stageSettings();
    PerformanceController& performances() const { return m_given.performances; }
    PracticeStats& practiceStats();

    // The lazily made objects, or nullptr while nobody has asked for them.
    LyricsHistory* lyricsHistoryIfMade() const { return m_lyricsHistory.get(); }
    LyricsController* lyricsIfMade() const { return m_lyrics.get(); }
    StageSettings* stageSettingsIfMade() const { return m_stageSettings.get(); }
    PracticeStats* practiceStatsIfMade() const { return m_practiceStats.get(); }

    // ---- beside them
    PluginRegistry& registry() const { return m_given.registry; }
    Clock& clock() const { return m_given.clock; }
    Preferences& preferences() const override { return m_given.preferences; }
    TrashStore& trash() const { return m_given.trash; }
    LibraryLoadedPoint& libraryLoaded() const { return m_given.libraryLoaded; }
    AppLifecycle& lifecycle() const { return m_given.lifecycle; }
    AnnouncementService& announcements();
    UpdateService& updates();
    ShowClock& showClock();
    // The reload steps the restores run after replacing the stores: the three controllers, the
    // lyrics history and the favourite lyrics (the last two only once made).
    LibraryReloader& libraryReloader() { return m_reloader; }

    // Completes at once when the gigs side has loaded, else when its start-up load ends, failing
    // with that load's failure. Whoever looks a gig up from a reminder awaits it first.
    QCoro::Task<> whenSetlistsLoaded();

    // What the lyrics-and-chords editor reads: the preferences, the clock, the "speech to text"
    // facility when one is registered, and the default tone player.
    LyricsEditorServices lyricsEditorServices() const;

    // The "sharing" facility of the registry.
    std::shared_ptr<Sharing> sharing() const;
    // The "file selection" facility of the registry.
    std::shared_ptr<FileSelection> fileSelection() const override;
    const ToolLookup& toolLookup() const override { return *m_tools; }
    void setToolLookup(std::unique_ptr<ToolLookup> tools);

    const AppRoutes& routes() const override { return m_routes; }
    AppRoutes& routes() { return m_routes; }

    ShellControl* shell() const override { return m_shell; }
    // Installed by the root application when it shows the shell page; nullptr removes it.
    void setShell(ShellControl* shell) { m_shell = shell; }

    // The profile (the third of the app-wide objects), the cloud sync flow and the local backup,
    // made on first use.
    ProfileController& profileController();
    CloudSync& cloudSync();
    LocalBackup& localBackup();

private:
    Given m_given;
    std::unique_ptr<LyricsHistory> m_lyricsHistory;
    std::unique_ptr<LyricsController> m_lyrics;
    std::unique_ptr<StageSettings> m_stageSettings;
    std::unique_ptr<PracticeStats> m_practiceStats;
    std::unique_ptr<AnnouncementService> m_announcements;
    std::unique_ptr<UpdateService> m_updates;
    std::unique_ptr<ShowClock> m_showClock;
    LibraryReloader m_reloader;
    std::unique_ptr<ToolLookup> m_tools;
    AppRoutes m_routes;
    ShellControl* m_shell = nullptr;
    std::unique_ptr<ProfileController> m_profile;
    std::unique_ptr<CloudSync> m_cloudSync;
    std::unique_ptr<LocalBackup> m_localBackup;
};
