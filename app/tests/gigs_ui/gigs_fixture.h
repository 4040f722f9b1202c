#pragma once

#include "core/app_lifecycle.h"
#include "core/backend_options.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "data/audio_storage.h"
#include "data/image_storage.h"
#include "data/lyrics_history.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/lyrics/lyrics_controller.h"
#include "features/notes/notes_controller.h"
#include "features/setlist/screens/setlist_scope.h"
#include "features/setlist/setlist_controller.h"
#include "features/setlist/stage/show_clock.h"
#include "features/setlist/stage/stage_settings.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/theme_controller.h"
#include "platform/fakes/fake_file_selection.h"
#include "platform/fakes/fake_sharing.h"
#include "platform/playback/fake_playback_engine.h"
#include "platform/plugin_registry.h"
#include "services/lyrics_api.h"
#include "support/temp_home.h"

#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

class Navigator;
class SnackBarHost;

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// What a route was asked to open, as text: "stageView <songId> <setlistId|none> <rehearsal> <cues>".
struct RouteLog {
    QStringList calls;
};

// The gigs side's scope over real stores in a temporary data folder; the routes of other areas
// record their calls and open small pages.
class GigsTestScope final : public SetlistScope
{
public:
    // lyricsBase: the lyrics service to ask (a local test server); none by default.
    GigsTestScope(const QString& dataDir, Clock& clock, const QString& lyricsBase = {});
    ~GigsTestScope() override;

    ThemeController& themeController() const override { return *theme; }
    Preferences& preferences() const override { return *prefs; }
    ImageStorage& imageStorage() const override { return *images; }
    std::shared_ptr<FileSelection> fileSelection() const override { return files; }
    const ToolLookup& toolLookup() const override { return tools; }
    const AppRoutes& routes() const override { return appRoutes; }
    ShellControl* shell() const override { return nullptr; }
    SetlistController& setlists() const override { return *setlistController; }
    NotesController& notes() const override { return *notesController; }
    StageSettings& stageSettings() override { return *stage; }
    ShowClock& showClock() override { return *clockOfShow; }
    LyricsController& lyrics() override { return *lyricsController; }
    LyricsHistory& lyricsHistory() override { return *history; }
    AudioStorage& audioStorage() const override { return *audio; }
    Clock& clock() const override { return m_clock; }
    AppLifecycle& lifecycle() const override { return *appLifecycle; }
    std::shared_ptr<Sharing> sharing() const override { return sharer; }
    LyricsEditorServices lyricsEditorServices() const override { return {*prefs, m_clock, nullptr, {}, {}}; }
    PluginRegistry& registry() const override { return plugins; }

    // Fills the stage routes with recorders.
    void recordRoutes();

    Clock& m_clock;
    std::unique_ptr<InMemoryPreferences> prefs;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<ImageStorage> images;
    std::unique_ptr<AudioStorage> audio;
    std::unique_ptr<TrashStore> trash;
    std::unique_ptr<LyricsHistory> history;
    JsonNoteRepository noteStore;
    JsonFolderRepository folderStore;
    JsonSongRepository songStore;
    JsonSetlistRepository setlistStore;
    JsonLyricsRepository lyricsStore;
    LyricsApi lyricsApi;
    std::unique_ptr<NotesController> notesController;
    std::unique_ptr<SetlistController> setlistController;
    std::unique_ptr<LyricsController> lyricsController;
    std::unique_ptr<StageSettings> stage;
    std::unique_ptr<ShowClock> clockOfShow;
    std::unique_ptr<FakeAppLifecycle> appLifecycle;
    std::shared_ptr<FakeFileSelection> files;
    std::shared_ptr<FakeSharing> sharer;
    NoToolLookup tools;
    AppRoutes appRoutes;
    RouteLog log;
    // Playback on the fake engine: tiles play without a device.
    std::shared_ptr<FakePlaybackEngine> playback = std::make_shared<FakePlaybackEngine>();
    mutable PluginRegistry plugins;
};

void settle();

// A shown 1280 × 720 window with a navigator (first page "first") and a snack-bar host, reduced
// motion, the UI fonts, a manual clock at 2026-03-10 10:00 and the classic light theme; the stores
// start empty in a temporary Documents folder.
class GigsTest : public ::testing::Test
{
protected:
    explicit GigsTest(const QString& lyricsBase = {});
    ~GigsTest() override;

    QString dataDir() const { return home.dataDir(); }
    void writeStore(const QString& fileName, const QByteArray& json);
    QByteArray readStore(const QString& fileName) const;
    void loadAll();
    void pushPage(QWidget* page, const QString& name = QStringLiteral("page"));
    QString snackText() const;
    void pressSnackAction();
    void advance(qint64 ms);
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000);

    // Library and gigs made through the controller.
    std::shared_ptr<Song> addSong(const QString& title, std::optional<qint64> seconds = std::nullopt,
        std::optional<qint64> bpm = std::nullopt, SongCategory category = SongCategory::mySongs);
    std::shared_ptr<Setlist> addGig(const QString& name, std::optional<LocalDateTime> date = std::nullopt,
        QList<SetlistItem> rows = {}, bool isTemplate = false);
    static SetlistItem row(const std::shared_ptr<Song>& song, bool played = false);
    // Noon of a day of 2026 (local time).
    static LocalDateTime on(int month, int day, int year = 2026);

    template<class T = QWidget>
    T* find(const QString& name) const
    {
        return window.findChild<T*>(name);
    }
    QString text(const QString& name) const;
    void click(const QString& name);
    // Chooses value in the pop-up menu that is showing.
    void choose(const QString& value);

    TempHome home;
    ManualClock clock;
    GigsTestScope scope;
    QWidget window;
    Navigator* navigator;
    SnackBarHost* snackBars;
    QWidget* firstPage;
};
