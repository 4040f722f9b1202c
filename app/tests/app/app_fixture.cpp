/*
 * Builds the root application over fakes for the app tests and gives them ways to drive it. The
 * AppTest constructor prepares everything the scope refers to, start() then makes the app and
 * shows the window, and the helpers push pages or send input and let the event queue settle before
 * they return. start() comes first, since the helpers need the app's navigator, a focused widget
 * or a native window.
 */
#include "app_fixture.h"

#include "app/melvarra_app.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "platform/fakes/fake_file_selection.h"
#include "platform/fakes/fake_sharing.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

// processEvents() alone can leave deleteLater() objects alive when no event loop is running, so
// their deletion is sent explicitly. The second pass handles what those deletions posted.
void settleEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

ScopeLibrary::ScopeLibrary(const QString& dataDir, Clock& clock, Preferences& prefs)
    : audio(dataDir, clock)
    , trash(dataDir, clock)
    , notes(noteStore, audio, folderStore, prefs, trash, clock)
    , setlists(songStore, setlistStore, trash, clock)
    , performances(demoStore, audio, trash, clock)
    , loaded(notes.load(), setlists.load(), performances.load())
    , lyricsApi(DefaultFirebaseOptions::buildDefaults(), clock)
{
}

RecordingShellPage::RecordingShellPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("recordingShell"));
}

// The call is recorded as text, such as "switchTo 2", even when there is no navigator to pop.
void RecordingShellPage::switchTo(int index, Navigator* nav)
{
    calls << QStringLiteral("switchTo %1").arg(index);
    if (nav)
        nav->popUntilFirst();
}

void RecordingShellPage::showLanding(Navigator* nav)
{
    calls << QStringLiteral("showLanding");
    if (nav)
        nav->popUntilFirst();
}

void RecordingShellPage::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press keeps it from going on to the parent, so it is counted once.
    ++presses;
    event->accept();
}

AppTest::AppTest()
    : clock(*LocalDateTime::fromFields({.year = 2026, .month = 12, .day = 20, .hour = 12}))
    , images(home.dataDir())
{
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();
    // Set before the theme, library and scope are built, so code asking for the shared clock gets
    // the manual one from the start.
    Clock::setInstance(&clock);
    registry.add<FileSelection>(QStringLiteral("file selection"), std::make_shared<FakeFileSelection>());
    registry.add<Sharing>(QStringLiteral("sharing"), std::make_shared<FakeSharing>());
    theme = std::make_unique<ThemeController>(prefs);
    // Fixed to light so the result does not depend on the machine's own setting.
    theme->setPlatformBrightness([] { return Brightness::light; });
    library = std::make_unique<ScopeLibrary>(home.dataDir(), clock, prefs);
    scope = std::make_unique<AppScope>(AppScope::Given{
        .registry = registry,
        .clock = clock,
        .preferences = prefs,
        .dataDir = home.dataDir(),
        .auth = auth,
        .theme = *theme,
        .audio = library->audio,
        .images = images,
        .notes = library->notes,
        .setlists = library->setlists,
        .performances = library->performances,
        .trash = library->trash,
        .libraryLoaded = library->loaded,
        .lifecycle = library->lifecycle,
        .lyricsApi = library->lyricsApi,
        .lyricsRepository = library->lyricsStore,
    });
    scope->routes().globalSearch = [this]() {
        ++searchPagesMade;
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("searchPage"));
        return page;
    };
    window.resize(1000, 700);
}

AppTest::~AppTest()
{
    // The app goes first, while the scope it was built on and the shared clock are still there.
    // Deleting it also takes it out of the window, which would otherwise delete it as a child.
    delete app;
    Clock::setInstance(nullptr);
}

// Call it once per test, as the window takes a single layout. A shellFactory set by the test is
// used even with noShell.
void AppTest::start(bool statusKnown, bool noShell)
{
    MelvarraApp::ShellFactory factory = shellFactory;
    if (!noShell && !factory)
        factory = [this](QWidget* parent) {
            shell = new RecordingShellPage(parent);
            return shell;
        };
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    app = new MelvarraApp(*scope, factory, &window);
    layout->addWidget(app);
    window.show();
    // Key presses go to the focus widget, which needs an active window.
    QApplication::setActiveWindow(&window);
    layout->activate();
    if (statusKnown)
        auth.resolve();
    settleEvents();
}

Navigator* AppTest::nav() const { return app->navigator(); }

QWidget* AppTest::pushPage(const QString& name)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    nav()->pushRoute(new Route(RouteKind::page, page, name));
    settleEvents();
    return page;
}

void AppTest::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* focus = QApplication::focusWidget();
    // A failure here leaves this helper only; the calling test carries on.
    ASSERT_NE(focus, nullptr) << "no keyboard focus";
    QTest::keyClick(focus, key, modifiers);
    settleEvents();
}

void AppTest::pressBackButton()
{
    // Sending to the native window lets Qt find the widget under the pointer, as with a real
    // press. The handle exists only once the window has been shown.
    QWindow* handle = window.windowHandle();
    const QPoint centre(window.width() / 2, window.height() / 2);
    QTest::mousePress(handle, Qt::BackButton, {}, centre);
    QTest::mouseRelease(handle, Qt::BackButton, {}, centre);
    settleEvents();
}
