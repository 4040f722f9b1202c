#pragma once

#include "app/library_loaded_point.h"
#include "core/app_lifecycle.h"
#include "services/auth/auth_controller.h"
#include "core/clock.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/space_back_handler.h"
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
#include "features/settings/backup/cloud_sync.h"
#include "features/settings/backup/library_reloader.h"
#include "features/setlist/setlist_controller.h"
#include "features/shell/root_shell.h"
#include "support/local_http_server.h"
#include "platform/fakes/fake_haptics.h"
#include "platform/fakes/fake_notification_platform.h"
#include "platform/fakes/fake_url_launcher.h"
#include "services/announcement_service.h"
#include "services/cloud_backup/cloud_backup_service.h"
#include "services/notification_service.h"
#include "services/update_service.h"
#include "support/in_memory_repository.h"
#include "support/scripted_repository.h"
#include "support/temp_home.h"

#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

class Navigator;
class RootOverlay;

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// The project the shell's announcement is asked of (the scope gives its service a test key).
inline constexpr char kTestProjectId[] = "melvarra";

// A signed-in account whose token requests are counted: every cloud check asks for one first
// (and then gives up, offline).
class CountingUser final : public AccountUser
{
public:
    QString uid() const override { return QStringLiteral("user1"); }
    std::optional<QString> email() const override { return QStringLiteral("sam@example.org"); }
    std::optional<QString> displayName() const override { return std::nullopt; }
    bool emailVerified() const override { return true; }
    QStringList providerIds() const override { return {QStringLiteral("password")}; }
    QCoro::Task<> reload() override { co_return; }
    QCoro::Task<> sendEmailVerification() override { co_return; }
    QCoro::Task<> deleteUser() override { co_return; }
    QCoro::Task<QString> idToken(bool) override;

    int tokenRequests = 0;
};

// A tool registry of the given tools that records which ones were opened.
class TableToolLookup final : public ToolLookup
{
public:
    explicit TableToolLookup(QList<ToolInfo> tools = {}) : tools(std::move(tools)) {}
    // Fifteen tools over the five families, as the registry has.
    static QList<ToolInfo> fifteen();

    std::optional<ToolInfo> toolById(const QString& id) const override;
    QWidget* toolGlyph(const QString&, int, const QColor&) const override { return nullptr; }
    QList<ToolInfo> allTools() const override { return tools; }
    QCoro::Task<> openTool(QWidget* context, const QString& id) const override;
    QCoro::Task<> showToolSheet(QWidget* context, const QString& id) const override;
    int toolsTriedCount(const Preferences&) const override { return int(opened.size()); }

    QList<ToolInfo> tools;
    mutable QStringList opened;
};

// An account controller the test moves between states by hand.
class ManualAuthController final : public AuthController
{
public:
    void signIn(std::shared_ptr<AccountUser> user) { setState(AuthStatus::signedIn, std::move(user)); }
    void signOut() { setState(AuthStatus::signedOut, std::nullopt); }

protected:
    QCoro::Task<> initialise() override { co_return; }
};

// The shell's scope over real controllers on in-memory stores (the setlist store can hold its
// load), real services pointed at a local web server, and a manual clock.
class TestShellScope final : public ShellScope
{
public:
    TestShellScope(const QString& dataDir, const QString& site, std::shared_ptr<UrlLauncher> launcher);
    ~TestShellScope() override;

    ThemeController& themeController() const override { return *theme; }
    Preferences& preferences() const override { return prefs; }
    ImageStorage& imageStorage() const override { return images; }
    std::shared_ptr<FileSelection> fileSelection() const override { return nullptr; }
    const ToolLookup& toolLookup() const override { return tools; }
    const AppRoutes& routes() const override { return appRoutes; }
    ShellControl* shell() const override { return control; }

    NotesController& notes() const override { return notesController; }
    SetlistController& setlists() const override { return setlistController; }
    PerformanceController& performances() const override { return performanceController; }
    PracticeStats& practiceStats() override { return stats; }
    ProfileController& profileController() override { return profile; }
    AuthController& authController() const override { return auth; }
    Clock& clock() const override { return manualClock; }
    AppLifecycle& lifecycle() const override { return appLifecycle; }
    UpdateService& updates() override { return updateService; }
    AnnouncementService& announcements() override { return announcementService; }
    CloudSync& cloudSync() override { return sync; }
    LocalBackup& localBackup() override { return backups; }
    AudioStorage& audioStorage() const override { return audio; }
    QCoro::Task<> whenSetlistsLoaded() override;

    // Starts the three loads; the setlist load may be held first.
    void startLoads();

    mutable ManualClock manualClock;
    mutable InMemoryPreferences prefs;
    mutable ImageStorage images;
    std::unique_ptr<ThemeController> theme;
    mutable ManualAuthController auth;
    TableToolLookup tools{TableToolLookup::fifteen()};
    AppRoutes appRoutes;
    ShellControl* control = nullptr;
    InMemoryRepository<Note> noteStore;
    InMemoryRepository<Folder> folderStore;
    InMemoryRepository<Song> songStore;
    ScriptedRepository<Setlist> setlistStore;
    InMemoryRepository<PerformanceProject> demoStore;
    mutable AudioStorage audio;
    TrashStore trash;
    mutable NotesController notesController;
    mutable SetlistController setlistController;
    mutable PerformanceController performanceController;
    PracticeStats stats;
    mutable FakeAppLifecycle appLifecycle;
    LibraryReloader reloader;
    CloudBackupService backup;
    CloudSync sync;
    ProfileController profile;
    LocalBackup backups;
    UpdateService updateService;
    AnnouncementService announcementService;
    std::unique_ptr<LibraryLoadedPoint> loaded;
};

// A space page that counts back requests and takes them while it has something to undo.
class TestSpacePage final : public QWidget, public SpaceBackHandler
{
public:
    explicit TestSpacePage(int index);
    bool handleBack() override;

    int selection = 0; // back requests it will still take
    int backRequests = 0;
};

// A window like the app's: a root navigator whose first route is the shell (its back step
// goes to the shell), and a root overlay over it. Reduced motion, the UI fonts, 1280 × 720.
class ShellTest : public ::testing::Test
{
protected:
    ShellTest();
    ~ShellTest() override;

    // Makes and shows the shell; home makes the landing (none: a counting test page).
    void start();
    void settle(int rounds = 4);
    // Runs the event loop until done() holds (network replies come on their own time); fails
    // the test when it never does.
    void waitUntil(const std::function<bool()>& done, const char* what);
    QWidget* pushPage(const QString& name);
    template<class T = QWidget>
    T* part(const QString& name) const
    {
        return window.findChild<T*>(name);
    }

    TempHome home;
    LocalHttpServer server;
    std::unique_ptr<TestShellScope> scope;
    std::shared_ptr<FakeNotificationPlatform> platform = std::make_shared<FakeNotificationPlatform>();
    std::unique_ptr<NotificationService> notifications;
    std::shared_ptr<FakeUrlLauncher> launcher = std::make_shared<FakeUrlLauncher>();
    std::shared_ptr<FakeHaptics> haptics = std::make_shared<FakeHaptics>();
    QWidget window;
    Navigator* nav = nullptr;
    RootOverlay* overlay = nullptr;
    QPointer<RootShell> shell;
    std::function<QWidget*(QWidget* parent)> landing;
    int landingsMade = 0;
    QStringList opened; // what the shell's page factories were asked for, in order
};
