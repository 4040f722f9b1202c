#pragma once

#include "core/clock.h"
#include "core/preferences.h"
#include "data/audio_storage.h"
#include "data/image_storage.h"
#include "data/lyrics_history.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/notes/notes_controller.h"
#include "features/notes/screens/songs_scope.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/theme_controller.h"
#include "platform/fakes/fake_file_selection.h"
#include "platform/fakes/fake_sharing.h"
#include "support/temp_home.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

class Navigator;
class SnackBarHost;

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// The Songs space's scope over real stores in a temporary data folder.
class SongsTestScope final : public SongsScope
{
public:
    SongsTestScope(const QString& dataDir, Clock& clock);
    ~SongsTestScope() override;

    ThemeController& themeController() const override { return *theme; }
    Preferences& preferences() const override { return *prefs; }
    ImageStorage& imageStorage() const override { return *images; }
    std::shared_ptr<FileSelection> fileSelection() const override { return files; }
    const ToolLookup& toolLookup() const override { return tools; }
    const AppRoutes& routes() const override { return appRoutes; }
    ShellControl* shell() const override { return nullptr; }
    NotesController& notes() const override { return *notesController; }
    SetlistController& setlists() const override { return *setlistController; }
    PerformanceController& performances() const override { return *performanceController; }
    AudioStorage& audioStorage() const override { return *audio; }
    Clock& clock() const override { return m_clock; }
    std::shared_ptr<Sharing> sharing() const override { return sharer; }
    LyricsHistory& lyricsHistory() override { return *history; }
    LyricsEditorServices lyricsEditorServices() const override { return {*prefs, m_clock, nullptr, {}, {}}; }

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
    JsonPerformanceRepository projectStore;
    std::unique_ptr<NotesController> notesController;
    std::unique_ptr<SetlistController> setlistController;
    std::unique_ptr<PerformanceController> performanceController;
    std::shared_ptr<FakeFileSelection> files;
    std::shared_ptr<FakeSharing> sharer;
    NoToolLookup tools;
    AppRoutes appRoutes;
};

void settle();

// A shown 1280 × 720 window with a navigator (first page "first") and a snack-bar host, reduced
// motion, the UI fonts, a manual clock at 2026-03-14 10:00 and the classic light theme; the
// stores start empty in a temporary Documents folder.
class SongsTest : public ::testing::Test
{
protected:
    SongsTest();
    ~SongsTest() override;

    QString dataDir() const { return home.dataDir(); }
    // Writes a store file before the controllers load.
    void writeStore(const QString& fileName, const QByteArray& json);
    QByteArray readStore(const QString& fileName) const;
    // The store's records as JSON objects.
    QList<QJsonObject> records(const QString& fileName) const;
    // Loads the three controllers (a failed notes load is kept, not thrown).
    void loadAll();
    // Pushes page over the first page and lets it lay out.
    void pushPage(QWidget* page, const QString& name = QStringLiteral("page"));
    // The snack bar's text now; empty when none shows.
    QString snackText() const;
    void pressSnackAction();
    // A stored song, saved through the controller.
    std::shared_ptr<Note> addSong(Note note);
    std::shared_ptr<Folder> addAlbum(const QString& name);
    // A recording file in recordings/ with a few bytes, its name answered.
    QString makeRecording(const QString& name);
    // Waits (real time) until done or 10 s passed; for worker-bound file work.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000);
    // Advances the manual clock by ms while delivering events.
    void advance(qint64 ms);

    TempHome home;
    ManualClock clock;
    SongsTestScope scope;
    QWidget window;
    Navigator* navigator;
    SnackBarHost* snackBars;
    QWidget* firstPage;
};
