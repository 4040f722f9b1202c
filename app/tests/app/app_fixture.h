#pragma once

#include "app/app_scope.h"
#include "app/library_loaded_point.h"
#include "core/app_lifecycle.h"
#include "data/audio_storage.h"
#include "data/trash_store.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"
#include "services/lyrics_api.h"
#include "support/in_memory_repository.h"
#include "services/auth/auth_controller.h"
#include "core/clock.h"
#include "kit/furniture/shell_control.h"
#include "core/preferences.h"
#include "kit/theme/theme_controller.h"
#include "data/image_storage.h"
#include "platform/plugin_registry.h"
#include "support/temp_home.h"

#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class MelvarraApp;
class Navigator;

// An account controller whose status stays initializing until the test resolves it.
class HeldAuthController final : public AuthController
{
public:
    void resolve(AuthStatus status = AuthStatus::notConfigured) { setState(status, std::nullopt); }

protected:
    QCoro::Task<> initialise() override { co_return; }
};

// A shell page that records what it is asked and, like the real shell, closes the pages over it
// when it switches or shows Home. Presses on it are counted.
class RecordingShellPage final : public QWidget, public ShellControl
{
public:
    explicit RecordingShellPage(QWidget* parent = nullptr);
    void switchTo(int index, Navigator* nav) override;
    void showLanding(Navigator* nav) override;
    void backRequested() override { calls << QStringLiteral("back"); }

    QStringList calls;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The library side of the scope over empty in-memory stores, already loaded.
struct ScopeLibrary {
    ScopeLibrary(const QString& dataDir, Clock& clock, Preferences& prefs);

    InMemoryRepository<Note> noteStore;
    InMemoryRepository<Folder> folderStore;
    InMemoryRepository<Song> songStore;
    InMemoryRepository<Setlist> setlistStore;
    InMemoryRepository<PerformanceProject> demoStore;
    InMemoryRepository<FavouriteLyrics> lyricsStore;
    AudioStorage audio;
    TrashStore trash;
    NotesController notes;
    SetlistController setlists;
    PerformanceController performances;
    LibraryLoadedPoint loaded;
    FakeAppLifecycle lifecycle;
    LyricsApi lyricsApi;
};

// The root application in a shown, active 1000 × 700 window over fakes: in-memory preferences,
// a temporary data folder, fake file selection and sharing, a manual clock, reduced motion.
class AppTest : public ::testing::Test
{
protected:
    AppTest();
    ~AppTest() override;

    // Makes the app with the recording shell (or none with noShell) and shows it.
    void start(bool statusKnown = true, bool noShell = false);
    Navigator* nav() const;
    // A plain page pushed on the root navigator without waiting.
    QWidget* pushPage(const QString& name = QStringLiteral("page"));
    // Types keys where the keyboard focus is.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Presses and releases the back mouse button over the window's centre, the way the window
    // system delivers it.
    void pressBackButton();

    TempHome home;
    ManualClock clock;
    PluginRegistry registry;
    InMemoryPreferences prefs;
    ImageStorage images;
    std::unique_ptr<ThemeController> theme;
    HeldAuthController auth;
    std::unique_ptr<ScopeLibrary> library;
    std::unique_ptr<AppScope> scope;
    QWidget window;
    MelvarraApp* app = nullptr;
    RecordingShellPage* shell = nullptr;
    // Made in place of the recording shell when set.
    std::function<QWidget*(QWidget* parent)> shellFactory;
    int searchPagesMade = 0;
};

void settleEvents();
