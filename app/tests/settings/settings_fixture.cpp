/*
 * Builds the installation and the window that the settings tests share, and gives them the means
 * to drive the event loop. SettingsWorld joins stores, controllers and fake plugins and loads the
 * library before a test starts. SettingsTest shows a navigator over that world, and its helpers
 * push pages, click and take pictures. Most helpers end in settle(), so a test sees the state
 * after posted events and deferred deletes have run. The clock and the theme are process-wide, so
 * both are put back at the end.
 */
#include "settings_fixture.h"

#include "core/backend_options.h"
#include "features/auth/sign_in_screen.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/ui_theme.h"
#include "services/cloud_backup/cloud_backup_service.h"
#include "support/await.h"
#include "support/review_looks.h"
#include "build_tree.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QVBoxLayout>

// Members are initialised in the order the header declares them, so preferences, clock and stores
// exist before the controllers that take them. The comma expression for sync configures the backup
// service with these preferences before its instance is fetched.
SettingsWorld::SettingsWorld(const QString& dir)
    : dataDir(dir)
    , manualClock(*LocalDateTime::fromFields({.year = 2026, .month = 12, .day = 20, .hour = 12}))
    , theme(prefs)
    , profile(prefs)
    , auth(std::make_unique<ScriptedAuth>())
    , noteStore(dir)
    , folderStore(dir)
    , songStore(dir)
    , setlistStore(dir)
    , demoStore(dir)
    , audio(dir, manualClock)
    , images(dir)
    , trashStore(dir, manualClock)
    , notesController(noteStore, audio, folderStore, prefs, trashStore, manualClock)
    , setlistController(songStore, setlistStore, trashStore, manualClock)
    , performanceController(demoStore, audio, trashStore, manualClock)
    , files(std::make_shared<FakeFileSelection>())
    , sharingFake(std::make_shared<FakeSharing>())
    , launcher(std::make_shared<FakeUrlLauncher>())
    , sync((CloudBackupService::configureInstance(prefs), CloudBackupService::instance()), prefs, notesController,
          setlistController, reloader)
    , backup(prefs, files, reloader, manualClock)
{
    Clock::setInstance(&manualClock);
    // As the application fills it: the settings pages open sign-in through this route.
    appRoutes.signIn = [this](bool, bool createAccount) -> QWidget* {
        // auth is read when the route is opened, so a controller installed later through useAuth()
        // is the one used. The route's first flag is ignored.
        return new SignInScreen(*auth, theme, createAccount);
    };
    QDir().mkpath(dataDir);
    plugins.add<Sharing>(QStringLiteral("sharing"), sharingFake);
    plugins.add<UrlLauncher>(QStringLiteral("URL launching"), launcher);
    plugins.add<FileSelection>(QStringLiteral("file selection"), files);
    addLibraryControllers(reloader, &notesController, &setlistController, &performanceController);
    await(notesController.load());
    await(setlistController.load());
    await(performanceController.load());
    // The cast inside scripted() holds here because auth is still the ScriptedAuth made above.
    scripted().set(AuthStatus::signedOut);
}

// The process-wide pointer is cleared before manualClock, which it points to, is destroyed.
SettingsWorld::~SettingsWorld() { Clock::setInstance(nullptr); }

UpdateService& SettingsWorld::updates()
{
    // Made on first use, from the preferences as they are then; a test must store its options
    // before the first call, as later ones return the same object.
    if (!updateService)
        updateService = std::make_unique<UpdateService>(
            prefs, DefaultFirebaseOptions::fromPreferences(prefs), manualClock, launcher);
    return *updateService;
}

SettingsTest::SettingsTest() : world(std::make_unique<SettingsWorld>(home.dataDir()))
{
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();
    UiTheme::instance().setTheme(world->theme.lightTheme());
    // As the root application does: the whole app follows the theme controller.
    QObject::connect(&world->theme, &ThemeController::changed, &window,
        [this] { UiTheme::instance().setTheme(world->theme.activeTheme()); });
    window.resize(1280, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    navigator = new Navigator(&window);
    layout->addWidget(navigator);
    snackBars = new SnackBarHost(&window);
    navigator->pushRoute(new Route(RouteKind::page, new QWidget, QStringLiteral("first")));
    window.show();
    settle();
}

SettingsTest::~SettingsTest()
{
    // Pages go before the world they read.
    navigator->popUntilFirst();
    settle();
    // Deleted by hand rather than left to the window, so that one more settle() can run what this
    // posts while the world is still there.
    delete navigator;
    settle();
    // A test may have left another theme in the shared instance.
    UiTheme::instance().setTheme(AppTheme::light(ThemeController::defaultAccent()));
}

QWidget* SettingsTest::push(QWidget* page, const QString& name)
{
    navigator->pushRoute(new Route(RouteKind::page, page, name));
    settle();
    return page;
}

void SettingsTest::click(const QString& name)
{
    QWidget* target = part(name);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->isVisible()) << name.toStdString() << " is hidden";
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() / 2, target->height() / 2));
    settle();
}

QString SettingsTest::snackText() const
{
    const SnackBarHandle current = snackBars->current();
    return current.isClosed() ? QString() : current.text();
}

void SettingsTest::settle()
{
    // Handling one event may post another, so several rounds are run. Nothing here waits for work
    // still to come; that needs settleUntil().
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void SettingsTest::settleUntil(const std::function<bool()>& done)
{
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        // After 20 s this fails and leaves only this function; the calling test goes on to its
        // next line.
        ASSERT_LT(guard.elapsed(), 20000) << "the awaited state never came";
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    settle();
}

void SettingsTest::saveReview(const QString& name)
{
    const QString folder = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
    QDir().mkpath(folder);
    settle();
    ASSERT_TRUE(window.grab().save(folder + QStringLiteral("/") + name + QStringLiteral(".png")));
    // A classic picture comes in both looks; the other is painted over the same widgets.
    const QString light = QLatin1Char('-') + QLatin1String(kClassicLight.name);
    // If the light look is named classic-light, then "settings-x-classic-light" loses that ending
    // and gets the dark look's name for the second file. Other names give one picture.
    if (name.endsWith(light)) {
        // A copy, since the shared theme is about to be replaced; it is restored below so the test
        // goes on in the look it had.
        const Theme before = uiTheme();
        UiTheme::instance().setTheme(world->theme.darkTheme());
        settle();
        ASSERT_TRUE(window.grab().save(folder + QStringLiteral("/") + name.chopped(light.size()) + QLatin1Char('-')
            + QLatin1String(kClassicDark.name) + QStringLiteral(".png")));
        UiTheme::instance().setTheme(before);
        settle();
    }
}
