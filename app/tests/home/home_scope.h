/*
 * Supplies the test doubles and the scope object that Home widgets are built from. HomeScope owns
 * the preferences, stores and controllers and hands them out through the ShellScope accessors,
 * while tests reach the same public members directly to fill stores, swap the tool lookup or read
 * what was recorded. Data goes from a store through its controller to a widget, and requests from
 * the widget end as strings in RecordingShell::calls or ListToolLookup::openedTools.
 */
#pragma once

#include "core/app_lifecycle.h"
#include "services/auth/auth_controller.h"
#include "core/clock.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/shell_control.h"
#include "kit/furniture/tool_lookup.h"
#include "core/preferences.h"
#include "kit/theme/theme_controller.h"
#include "data/audio_storage.h"
#include "data/image_storage.h"
#include "data/trash_store.h"
#include "features/home/shell_scope.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/practice/projects/practice_stats.h"
#include "features/profile/profile_controller.h"
#include "features/settings/backup/local_backup.h"
#include "features/settings/backup/library_reloader.h"
#include "features/setlist/setlist_controller.h"
#include "support/in_memory_repository.h"

#include <QStringList>

#include <memory>

// An account whose state the test sets.
class TestAuth final : public AuthController
{
public:
    void signIn();
    void signOut() { setState(AuthStatus::signedOut, std::nullopt); }

protected:
    // Restores no session, so the state changes only when a test calls signIn or signOut.
    QCoro::Task<> initialise() override { co_return; }
};

// A registry of count tools "t0" … that records the tools opened and answers a set tried count.
class ListToolLookup final : public ToolLookup
{
public:
    explicit ListToolLookup(int count);
    std::optional<ToolInfo> toolById(const QString& id) const override;
    QWidget* toolGlyph(const QString&, int, const QColor&) const override { return nullptr; }
    QList<ToolInfo> allTools() const override { return tools; }
    QCoro::Task<> openTool(QWidget* context, const QString& id) const override;
    QCoro::Task<> showToolSheet(QWidget*, const QString&) const override { co_return; }
    int toolsTriedCount(const Preferences&) const override { return tried; }

    QList<ToolInfo> tools;
    int tried = 0;
    // Mutable because openTool is const in the interface but still has to log the id.
    mutable QStringList openedTools;
};

// A shell that records what Home asks of it.
class RecordingShell final : public ShellControl
{
public:
    // Tests compare these strings word for word, such as "switchTo 0", so a change of format
    // breaks their expectations.
    void switchTo(int index, Navigator*) override { calls << QStringLiteral("switchTo %1").arg(index); }
    void showLanding(Navigator*) override { calls << QStringLiteral("showLanding"); }
    void backRequested() override { calls << QStringLiteral("back"); }
    QStringList calls;
};

// What Home reads, over real controllers on in-memory stores and a temporary data folder, with a
// manual clock. Members Home never reads fail loudly when called.
class HomeScope final : public ShellScope
{
public:
    HomeScope(const QString& dataDir, ManualClock& clock);

    ThemeController& themeController() const override { return *theme; }
    Preferences& preferences() const override { return prefs; }
    ImageStorage& imageStorage() const override { return images; }
    std::shared_ptr<FileSelection> fileSelection() const override { return files; }
    const ToolLookup& toolLookup() const override { return *tools; }
    const AppRoutes& routes() const override { return appRoutes; }
    // The accessor is const but the caller needs a shell it can write through, since each request
    // appends to calls. The cast is well defined only while the HomeScope itself is not a const
    // object.
    ShellControl* shell() const override { return const_cast<RecordingShell*>(&shellControl); }

    NotesController& notes() const override { return noteController; }
    SetlistController& setlists() const override { return setlistController; }
    PerformanceController& performances() const override { return performanceController; }
    PracticeStats& practiceStats() override { return stats; }
    ProfileController& profileController() override { return profile; }
    AuthController& authController() const override { return auth; }
    Clock& clock() const override { return m_clock; }
    AppLifecycle& lifecycle() const override { return life; }
    UpdateService& updates() override;
    AnnouncementService& announcements() override;
    CloudSync& cloudSync() override;
    LocalBackup& localBackup() override { return backup; }
    AudioStorage& audioStorage() const override { return audio; }
    // Completes at once and loads nothing, so a test has to load its setlists itself before it
    // builds a widget that shows them.
    QCoro::Task<> whenSetlistsLoaded() override { co_return; }

    // Past the tour and up to date with what's new, so Home opens no dialog.
    void markReturningUser();

    // Held by reference, so the clock must outlive the scope; a test declares the clock first.
    ManualClock& m_clock;
    mutable InMemoryPreferences prefs;
    std::unique_ptr<ThemeController> theme;
    mutable ImageStorage images;
    std::shared_ptr<FileSelection> files;
    // Held through the interface so a test can replace it with a ListToolLookup. A reference taken
    // from toolLookup() before the swap is left dangling.
    std::unique_ptr<ToolLookup> tools;
    AppRoutes appRoutes;
    RecordingShell shellControl;
    // The stores, audio and trash come before the controllers that receive them, so they are built
    // earlier and, since destruction runs in reverse, destroyed later.
    InMemoryRepository<Note> noteStore;
    InMemoryRepository<Folder> folderStore;
    InMemoryRepository<Song> songStore;
    InMemoryRepository<Setlist> setlistStore;
    InMemoryRepository<PerformanceProject> demoStore;
    mutable AudioStorage audio;
    TrashStore trash;
    mutable NotesController noteController;
    mutable SetlistController setlistController;
    mutable PerformanceController performanceController;
    PracticeStats stats;
    ProfileController profile;
    mutable TestAuth auth;
    mutable FakeAppLifecycle life;
    LibraryReloader reloader;
    LocalBackup backup;
};
