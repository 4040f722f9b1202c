#pragma once

#include "core/clock.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/tool_lookup.h"
#include "core/preferences.h"
#include "kit/theme/theme_controller.h"
#include "data/audio_storage.h"
#include "data/image_storage.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/practice/projects/practice_stats.h"
#include "features/practice/screens/studio/practice_scope.h"
#include "features/setlist/setlist_controller.h"
#include "data/lyrics_history.h"
#include "features/setlist/stage/stage_settings.h"
#include "platform/fakes/fake_microphone_recording.h"
#include "platform/plugin_registry.h"
#include "platform/fakes/fake_file_selection.h"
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

// The studio's scope over real stores in a temporary data folder; the demo page route records
// the ids it was asked for and opens a small page.
class StudioTestScope final : public PracticeScope
{
public:
    StudioTestScope(const QString& dataDir, Clock& clock);
    ~StudioTestScope() override;

    ThemeController& themeController() const override { return *theme; }
    Preferences& preferences() const override { return *prefs; }
    ImageStorage& imageStorage() const override { return *images; }
    std::shared_ptr<FileSelection> fileSelection() const override { return files; }
    const ToolLookup& toolLookup() const override { return tools; }
    const AppRoutes& routes() const override { return appRoutes; }
    ShellControl* shell() const override { return nullptr; }
    PerformanceController& performances() const override { return *performanceController; }
    PracticeStats& practiceStats() override { return *stats; }
    NotesController& notes() const override { return *notesController; }
    SetlistController& setlists() const override { return *setlistController; }
    AudioStorage& audioStorage() const override { return *audio; }
    Clock& clock() const override { return m_clock; }
    StageSettings& stageSettings() override { return *stage; }
    LyricsHistory& lyricsHistory() override { return *history; }
    LyricsEditorServices lyricsEditorServices() const override { return {*prefs, m_clock, nullptr, {}, {}}; }
    PluginRegistry& registry() const override { return *plugins; }

    Clock& m_clock;
    std::unique_ptr<InMemoryPreferences> prefs;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<ImageStorage> images;
    std::unique_ptr<AudioStorage> audio;
    std::unique_ptr<TrashStore> trash;
    JsonNoteRepository noteStore;
    JsonFolderRepository folderStore;
    JsonSongRepository songStore;
    JsonSetlistRepository setlistStore;
    JsonPerformanceRepository demoStore;
    std::unique_ptr<NotesController> notesController;
    std::unique_ptr<SetlistController> setlistController;
    std::unique_ptr<PerformanceController> performanceController;
    std::unique_ptr<PracticeStats> stats;
    std::shared_ptr<FakeFileSelection> files;
    NoToolLookup tools;
    AppRoutes appRoutes;
    QStringList openedDemos;
    std::unique_ptr<StageSettings> stage;
    std::unique_ptr<LyricsHistory> history;
    std::shared_ptr<FakeMicrophoneRecording> microphone;
    std::unique_ptr<PluginRegistry> plugins;
};

void settle();

// A shown 1280 × 720 window with a navigator (first page "first") and a snack-bar host, reduced
// motion, the UI fonts, a manual clock at 2026-03-10 10:00 and the classic light theme; the stores
// start empty in a temporary Documents folder.
class StudioTest : public ::testing::Test
{
protected:
    StudioTest();
    ~StudioTest() override;

    QString dataDir() const { return home.dataDir(); }
    void writeStore(const QString& fileName, const QByteArray& json);
    QByteArray readStore(const QString& fileName) const;
    void loadAll();
    void pushPage(QWidget* page, const QString& name = QStringLiteral("page"));
    QString snackText() const;
    void pressSnackAction();
    void advance(qint64 ms);
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000);

    // A demo made through the controller a second after the one before, with layers of the given lengths (file names
    // "<title>-<i>.wav", written to the recordings folder when present is true).
    ProjectPtr addDemo(const QString& title, QList<qint64> layerMs = {}, bool present = true, const QString& artist = {});
    QString recordingsDir() const;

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
    StudioTestScope scope;
    QWidget window;
    Navigator* navigator;
    SnackBarHost* snackBars;
    QWidget* firstPage;
};
