#pragma once

#include "core/clock.h"
#include "core/preferences.h"
#include "data/audio_storage.h"
#include "data/image_storage.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/profile/profile_controller.h"
#include "features/setlist/setlist_controller.h"
#include "features/settings/backup/cloud_sync.h"
#include "features/settings/backup/library_reloader.h"
#include "features/settings/backup/local_backup.h"
#include "features/settings/settings_scope.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/theme_controller.h"
#include "platform/fakes/fake_file_selection.h"
#include "platform/fakes/fake_sharing.h"
#include "platform/fakes/fake_url_launcher.h"
#include "platform/plugin_registry.h"
#include "services/auth/auth_controller.h"
#include "services/update_service.h"
#include "support/temp_home.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

class Navigator;
class SnackBarHost;

// An account controller whose state the test sets.
class ScriptedAuth final : public AuthController
{
public:
    void set(AuthStatus status) { setState(status, std::nullopt); }

protected:
    QCoro::Task<> initialise() override { co_return; }
};

// The installation the settings pages see: JSON stores in a temporary data folder (loaded),
// in-memory preferences, a manual clock at 2026-12-20 12:00, fake sharing, URL launching and file
// dialogs, and an account controller the test picks (scripted unless one is installed).
class SettingsWorld : public SettingsScope
{
public:
    explicit SettingsWorld(const QString& dataDir);
    ~SettingsWorld() override;

    AuthController& authController() const override { return *auth; }
    ProfileController& profileController() override { return profile; }
    TrashStore& trash() const override { return const_cast<TrashStore&>(trashStore); }
    NotesController& notes() const override { return const_cast<NotesController&>(notesController); }
    SetlistController& setlists() const override { return const_cast<SetlistController&>(setlistController); }
    PerformanceController& performances() const override
    {
        return const_cast<PerformanceController&>(performanceController);
    }
    CloudSync& cloudSync() override { return sync; }
    LocalBackup& localBackup() override { return backup; }
    UpdateService& updates() override;
    Clock& clock() const override { return const_cast<ManualClock&>(manualClock); }
    std::shared_ptr<Sharing> sharing() const override { return sharingFake; }
    PluginRegistry& registry() const override { return const_cast<PluginRegistry&>(plugins); }
    ThemeController& themeController() const override { return const_cast<ThemeController&>(theme); }
    Preferences& preferences() const override { return const_cast<InMemoryPreferences&>(prefs); }
    ImageStorage& imageStorage() const override { return const_cast<ImageStorage&>(images); }
    std::shared_ptr<FileSelection> fileSelection() const override { return files; }
    const ToolLookup& toolLookup() const override { return tools; }
    const AppRoutes& routes() const override { return appRoutes; }
    ShellControl* shell() const override { return nullptr; }

    // Replaces the scripted controller (for one over the fake account service).
    void useAuth(std::unique_ptr<AuthController> controller) { auth = std::move(controller); }
    ScriptedAuth& scripted() { return *static_cast<ScriptedAuth*>(auth.get()); }

    QString dataDir;
    ManualClock manualClock;
    InMemoryPreferences prefs;
    ThemeController theme;
    ProfileController profile;
    std::unique_ptr<AuthController> auth;
    JsonNoteRepository noteStore;
    JsonFolderRepository folderStore;
    JsonSongRepository songStore;
    JsonSetlistRepository setlistStore;
    JsonPerformanceRepository demoStore;
    AudioStorage audio;
    ImageStorage images;
    TrashStore trashStore;
    NotesController notesController;
    SetlistController setlistController;
    PerformanceController performanceController;
    LibraryReloader reloader;
    std::shared_ptr<FakeFileSelection> files;
    std::shared_ptr<FakeSharing> sharingFake;
    std::shared_ptr<FakeUrlLauncher> launcher;
    PluginRegistry plugins;
    CloudSync sync;
    LocalBackup backup;
    std::unique_ptr<UpdateService> updateService;
    NoToolLookup tools;
    AppRoutes appRoutes;
};

// A shown 1280 × 720 window with a navigator (a first page under the page tested) and a snack
// bar host, reduced motion, the UI fonts and the classic light theme, over a SettingsWorld.
class SettingsTest : public TempHomeTest
{
protected:
    SettingsTest();
    ~SettingsTest() override;

    // Pushes page over the first one and lets it settle.
    QWidget* push(QWidget* page, const QString& name = QStringLiteral("page"));
    // Named child of the window (any type); fails the test when missing.
    template<class T = QWidget>
    T* part(const QString& name) const
    {
        T* found = window.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    void click(const QString& name);
    // The text of the snack bar showing, empty when none is.
    QString snackText() const;
    // Delivers posted events until done() holds (at most a few seconds of real work).
    void settleUntil(const std::function<bool()>& done);
    void settle();
    // Renders the window into build/ui-review/<name>.png.
    void saveReview(const QString& name);

    std::unique_ptr<SettingsWorld> world;
    QWidget window;
    Navigator* navigator = nullptr;
    SnackBarHost* snackBars = nullptr;
};
