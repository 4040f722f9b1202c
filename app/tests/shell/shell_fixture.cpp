/*
 * Builds the world the shell tests run in: a scope of real controllers over test stores, a manual
 * clock and a local server, with routes that log their calls and return simple pages. The
 * constructor prepares all of this but makes no shell, so a test can change routes, records or
 * answers first. start() then begins the loads, creates the shell as the navigator's first route
 * and shows the window. The destructor lets running fetches finish, deletes the shell and takes
 * the fixture's objects out of the global hooks before they are destroyed.
 */
#include "shell/shell_fixture.h"

#include "kit/furniture/shell_state.h"
#include "kit/furniture/space_back_handler.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/root_overlay.h"
#include "kit/ui/text_scale.h"
#include "platform/fakes/fake_file_selection.h"
#include "platform/haptics.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

// Counts the request and then fails as if there were no network. The co_return is never reached,
// but it makes the function a coroutine, so the error comes out where the task is awaited and not
// from the call itself.
QCoro::Task<QString> CountingUser::idToken(bool)
{
    ++tokenRequests;
    throw std::runtime_error("offline");
    co_return QString();
}

// Fifteen tools over five families, three in each, with the family chosen by i % 5: tool 7 falls
// in "Write", as do 2 and 12.
QList<ToolInfo> TableToolLookup::fifteen()
{
    const char* families[] = {"Tune & time", "Chords & keys", "Write", "Voice", "Groove"};
    QList<ToolInfo> all;
    for (int i = 0; i < 15; ++i)
        all.append({QStringLiteral("tool%1").arg(i), QStringLiteral("Gadget %1").arg(i), QStringLiteral("G%1").arg(i),
            QStringLiteral("Does thing %1").arg(i), QStringLiteral("build"), QColor(Qt::blue),
            QString::fromUtf8(families[i % 5])});
    return all;
}

std::optional<ToolInfo> TableToolLookup::toolById(const QString& id) const
{
    for (const ToolInfo& tool : tools)
        if (tool.id == id)
            return tool;
    return std::nullopt;
}

QCoro::Task<> TableToolLookup::openTool(QWidget*, const QString& id) const
{
    opened << id;
    co_return;
}

// The prefix lets a test tell a shown sheet from an opened tool in the same list.
QCoro::Task<> TableToolLookup::showToolSheet(QWidget*, const QString& id) const
{
    opened << QStringLiteral("sheet ") + id;
    co_return;
}

namespace {

// Sends both the site and the database to the given address, so requests built from these options
// reach the test server.
DefaultFirebaseOptions backendAt(const QString& site)
{
    DefaultFirebaseOptions options = DefaultFirebaseOptions::buildDefaults();
    options.siteUrl = site;
    options.databaseUrl = site;
    return options;
}

// The announcement lives in the account service's database, which is asked only with a key.
DefaultFirebaseOptions keyedBackendAt(const QString& site)
{
    DefaultFirebaseOptions options = backendAt(site);
    options.apiKey = QStringLiteral("test-key");
    // This id becomes part of the document path, so it has to match the one the tests use when
    // they set an answer.
    options.projectId = QString::fromLatin1(kTestProjectId);
    return options;
}

} // namespace

// Many members are built from earlier ones, such as the controllers from their stores, the trash
// and the clock, and sync from backup and the controllers. C++ initialises members in the order
// the class declares them, not in the order of this list, so the declarations have to keep that
// order. The clock stands at a fixed evening and moves only when a test advances it.
TestShellScope::TestShellScope(const QString& dataDir, const QString& site, std::shared_ptr<UrlLauncher> launcher)
    : manualClock(*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 10, .hour = 19, .minute = 30}))
    , images(dataDir)
    , theme(std::make_unique<ThemeController>(prefs))
    , audio(dataDir, manualClock)
    , trash(dataDir, manualClock)
    , notesController(noteStore, audio, folderStore, prefs, trash, manualClock)
    , setlistController(songStore, setlistStore, trash, manualClock)
    , performanceController(demoStore, audio, trash, manualClock)
    , stats(prefs, manualClock)
    , backup(prefs, CloudBackupService::Settings{[dataDir]() { return dataDir; }, [site]() { return backendAt(site); }})
    , sync(backup, prefs, notesController, setlistController, reloader)
    , profile(prefs)
    , backups(prefs, std::make_shared<FakeFileSelection>(), reloader, manualClock)
    , updateService(prefs, backendAt(site), manualClock, std::move(launcher))
    , announcementService(prefs, keyedBackendAt(site), manualClock)
{
    // A fixed brightness keeps the desktop's own light or dark setting out of the tests.
    theme->setPlatformBrightness([] { return Brightness::light; });
}

TestShellScope::~TestShellScope() = default;

// Begins all three library loads and keeps them in one object that others can wait on. Until this
// has run, loaded is null and whenSetlistsLoaded() must not be called.
void TestShellScope::startLoads()
{
    loaded = std::make_unique<LibraryLoadedPoint>(
        notesController.load(), setlistController.load(), performanceController.load());
}

QCoro::Task<> TestShellScope::whenSetlistsLoaded() { return loaded->whenSetlistsLoaded(); }

TestSpacePage::TestSpacePage(int index) { setObjectName(QStringLiteral("space%1").arg(index)); }

// Uses up one selection per request and returns true while there was one. At 0 it returns false,
// which leaves the request to the shell. Every call is counted, including the refused ones.
bool TestSpacePage::handleBack()
{
    ++backRequests;
    if (selection == 0)
        return false;
    --selection;
    return true;
}

ShellTest::ShellTest()
{
    // Keeps requests to the local test server from being sent through a proxy set in the
    // environment.
    qputenv("no_proxy", "127.0.0.1,localhost");
    setReducedMotion(true);
    setTextScaleFactor(1.0);
    loadThemeFonts();
    loadIconFont();
    Haptics::install(haptics);
    scope = std::make_unique<TestShellScope>(home.dataDir(), server.baseUrl(), launcher);
    // The scope owns this clock, so it has to exist before the clock becomes the global one.
    Clock::setInstance(&scope->manualClock);
    notifications = std::make_unique<NotificationService>(scope->prefs, platform);
    NotificationService::setInstance(notifications.get());
    AppRoutes& routes = scope->appRoutes;
    // Pointers to the four route fields in tab order, so that the loop index serves as both the
    // space's number and its place in the bar.
    std::function<QWidget*()>* spaces[] = {&routes.songsSpace, &routes.studioSpace, &routes.gigsSpace, &routes.toolsSpace};
    for (int i = 0; i < 4; ++i)
        *spaces[i] = [this, i]() -> QWidget* {
            opened << QStringLiteral("space %1").arg(i);
            return new TestSpacePage(i);
        };
    // The running number in the name tells one Home from the next: the first is "home1", and a
    // search for it fails once it has been replaced.
    landing = [this](QWidget* parent) -> QWidget* {
        ++landingsMade;
        auto* page = new QWidget(parent);
        page->setObjectName(QStringLiteral("home%1").arg(landingsMade));
        page->setAutoFillBackground(true);
        return page;
    };
    // Records whether the shell itself was passed as context: shown=1 in the log means it was.
    routes.newIdea = [this](QWidget* context, const QString& folderId, bool record) {
        opened << QStringLiteral("newIdea folder=%1 record=%2 shown=%3").arg(folderId).arg(record).arg(context == shell);
    };
    routes.demoProject = [this](const QString& id) -> QWidget* {
        opened << QStringLiteral("demoProject ") + id;
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("demoPage"));
        return page;
    };
    routes.setlistPage = [this](std::shared_ptr<Setlist> setlist) -> QWidget* {
        opened << QStringLiteral("setlistPage ") + setlist->name;
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("setlistPage"));
        return page;
    };
    // Tests rely on this size, for example for the middle of the bar at 640.
    window.resize(1280, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    nav = new Navigator(&window);
    layout->addWidget(nav);
    overlay = new RootOverlay(&window);
}

ShellTest::~ShellTest()
{
    // The services die with the test: let the offers they are fetching come back first.
    for (int round = 0; round < 400 && shell && shell->cardsPending() && shell->openCards().isEmpty(); ++round) {
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(10);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    delete shell;
    window.hide();
    NotificationService::setInstance(nullptr);
    Haptics::install(nullptr);
    setTextScaleFactor(0);
    Clock::setInstance(nullptr);
}

void ShellTest::start()
{
    // A test may delete its shell and start another in the same scope; the library is loaded only
    // the first time.
    if (!scope->loaded)
        scope->startLoads();
    shell = new RootShell(*scope, landing, launcher);
    scope->control = shell;
    auto* first = new Route(RouteKind::page, shell, QStringLiteral("shell"));
    // Always refuses the pop, so the shell stays the bottom page, and hands the request to the
    // shell to act on. The pointer is checked because a test can delete the shell.
    first->setPopGuard([this]() {
        if (shell)
            shell->backRequested();
        return false;
    });
    nav->pushRoute(first);
    window.show();
    QApplication::setActiveWindow(&window);
    // Puts the overlay above the navigator, its sibling in the window, so that what it shows isn't
    // covered by pages.
    overlay->raise();
    settle();
}

// Runs the pending events a number of times, since one round can queue work for the next. Deferred
// deletes are sent explicitly because processEvents() doesn't deliver them when no event loop is
// running; without that, widgets released by deleteLater() would still be found.
void ShellTest::settle(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void ShellTest::waitUntil(const std::function<bool()>& done, const char* what)
{
    // Bounded by rounds, not by time: each round waits for the next event (a reply arriving).
    for (int round = 0; round < 400 && !done(); ++round) {
        // Wakes the wait after 10 ms if nothing else arrives, so the condition is tried again and
        // 400 rounds are a real limit.
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(10);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        settle(1);
    }
    ASSERT_TRUE(done()) << what;
}

// Opens an empty page above whatever is on top and settles, so the depth has already grown by one
// when it returns.
QWidget* ShellTest::pushPage(const QString& name)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    nav->pushRoute(new Route(RouteKind::page, page, name));
    settle();
    return page;
}
