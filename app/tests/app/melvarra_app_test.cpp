/*
 * Starts the app widget under the shared fixture and checks how the sign-in gate, the desktop
 * shortcuts, the back mouse button, the route sentry and the floating button layer react to
 * changes on one root navigator. A typical test brings the app up with start(), changes the route
 * stack by input or by direct navigator calls, lets queued events run with settleEvents(), then
 * compares the stack depth, the calls the shell recorded and the number of search pages made.
 * start(false) leaves the account status unresolved, so there is no shell until the test resolves
 * it. The two fade tests do not run the event loop once the fade has begun; they set the
 * animation's time by hand, so the speed of the machine does not matter.
 */
#include "app_fixture.h"

#include "app/auth_gate.h"
#include "app/floating_layer.h"
#include "app/melvarra_app.h"
#include "app/nav_conveniences.h"
#include "app/route_sentry.h"
#include "kit/furniture/global_nav_button.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/ui_theme.h"
#include "support/await.h"

#include <QApplication>
#include <QBackingStore>
#include <QPainter>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// A control that handles Ctrl+K itself (as a line edit does on desktops that bind it to "delete to
// the end of the line"): it claims the key before any shortcut sees it.
class CtrlKTaker final : public QWidget
{
public:
    explicit CtrlKTaker(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    // Counts the Ctrl+K presses that arrived as ordinary key presses, which shows that no shortcut
    // consumed them.
    int taken = 0;

protected:
    // Qt sends ShortcutOverride to the focus widget before it matches shortcuts. Accepting it
    // makes Qt deliver the key as a normal key press, so keyPressEvent() below gets it. Other keys
    // go to the base class, which does not claim them, so Esc on this control still goes back.
    bool event(QEvent* event) override
    {
        // The type test has to come first: the cast to QKeyEvent is valid only for key events, and
        // this handler sees every kind of event.
        if (event->type() == QEvent::ShortcutOverride && isCtrlK(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        return QWidget::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Ctrl+K is kept from the base class, which would ignore the event and let it travel on to
        // the parent page. Other keys should do just that.
        if (isCtrlK(event))
            ++taken;
        else
            QWidget::keyPressEvent(event);
    }

private:
    // The modifiers are compared as a whole, so Ctrl+Shift+K does not count as Ctrl+K.
    static bool isCtrlK(const QKeyEvent* e) { return e->key() == Qt::Key_K && e->modifiers() == Qt::ControlModifier; }
};

// While the status is unresolved neither the gate nor the scope knows a shell. Resolving it to
// notConfigured is enough to bring the shell up; no signed-in user is needed.
TEST_F(AppTest, TheGateShowsProgressUntilTheStatusIsKnownThenTheShell)
{
    start(false);
    QWidget* progress = app->findChild<QWidget*>(QStringLiteral("authGate.progress"));
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(app->gate()->shellPage(), nullptr);
    EXPECT_EQ(scope->shell(), nullptr);

    auth.resolve(AuthStatus::notConfigured);
    settleEvents();
    EXPECT_FALSE(progress->isVisible());
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(shell->isVisible());
    // The shell is a widget as well as a ShellControl. The cast goes to the base class that the
    // scope hands out, so both sides of the comparison have the same type.
    EXPECT_EQ(scope->shell(), static_cast<ShellControl*>(shell));
    // The shell sits inside the gate's own route, which counts as one. Depth 1 therefore means
    // that no page is open, here and in the tests below.
    EXPECT_EQ(nav()->depth(), 1);
}

// The stack is gate, editor and sheet, depth 3. A refused Ctrl+2 must change nothing at all: the
// routes stay and the shell is not asked, so the user is not left half way. Once the guard agrees,
// one press closes both routes and the shell is asked for index 1, because the digits count from
// one and the indexes from zero.
TEST_F(AppTest, AJumpAsksTheTopRouteFirstAndARefusalKeepsEveryRoute)
{
    start();
    pushPage(QStringLiteral("editor"));
    auto* sheet = new QWidget;
    Route* route = nav()->pushRoute(new Route(RouteKind::sheet, sheet, QStringLiteral("take")));
    int asked = 0;
    bool refuse = true;
    // The guard holds references to asked and refuse, so flipping the flag below changes the
    // answer of the guard already installed.
    route->setPopGuard([&]() {
        ++asked;
        return !refuse;
    });
    settleEvents();
    press(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(nav()->depth(), 3);
    EXPECT_TRUE(shell->calls.isEmpty());

    refuse = false;
    press(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(shell->calls, QStringList{QStringLiteral("switchTo 1")});
    EXPECT_EQ(nav()->depth(), 1);
}

// The status moves on only when events run, not inside the constructor. That is why a listener
// connected after construction still hears the change, and hears it exactly once.
TEST_F(AppTest, TheRealAccountControllerBecomesNotConfiguredOnTheNextTurn)
{
    AuthController real;
    int changes = 0;
    QObject::connect(&real, &AuthController::changed, [&changes]() { ++changes; });
    EXPECT_EQ(real.status(), AuthStatus::initializing);
    settleEvents();
    EXPECT_EQ(real.status(), AuthStatus::notConfigured);
    EXPECT_EQ(real.user(), nullptr);
    EXPECT_EQ(changes, 1);
}

TEST_F(AppTest, TheAppTakesTheLookTitleAndLocale)
{
    // As in a fresh process: the kit already holds the theme the app starts with, but has not
    // handed it to the application (its standard controls would show unstyled).
    UiTheme::instance().setTheme(theme->lightTheme(), false);
    // Takes the look off the application, so the checks after start() pass only if the app hands
    // its theme over, although the kit's current theme is already the right one.
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QPalette());
    start();
    EXPECT_EQ(qApp->styleSheet(), theme->lightTheme().styleSheet());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), theme->lightTheme().palette().color(QPalette::Window));
    EXPECT_EQ(app->windowTitle(), QStringLiteral("Melvarra"));
    // A default-constructed QLocale is the application's default locale, so this reads what the
    // app has set.
    EXPECT_EQ(QLocale(), QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(MelvarraApp::appNavigator(), nav());
    EXPECT_EQ(UiTheme::instance().theme(), theme->lightTheme());
    await(theme->setThemeMode(ThemeMode::dark));
    EXPECT_EQ(UiTheme::instance().theme(), theme->darkTheme());
    // The mode is still dark at this point, so the light result below comes from the pack and not
    // from the mode.
    await(theme->setPack(QStringLiteral("morningPages")));
    EXPECT_EQ(UiTheme::instance().theme().brightness, Brightness::light);
}

// What a key does in each situation: pages on the navigator afterwards, what the shell was asked,
// how many search pages were made.
TEST_F(AppTest, ShortcutTable)
{
    // The two gated setups leave the account status unresolved, so there is no shell.
    // controlOnPage gives the focus to a CtrlKTaker on an open page, and searchMissing takes the
    // search page factory away.
    enum class Setup { gated, gatedWithPage, shellOnly, onePage, threePages, controlOnPage, searchMissing };
    struct Case {
        const char* name;
        Setup setup;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Includes the gate's route. With three pages open the depth is 4 before the key, and
        // Ctrl+3 brings it to 1.
        int depthAfter;
        QStringList shellCalls;
        int searchPages;
    };
    // A digit asks the shell for the index one below it, so Ctrl+4 gives "switchTo 3". Behind the
    // gate a digit does nothing, not even close the open page (depth stays 2), while Esc still
    // closes it (depth 1). With a page open, Esc and Alt+Left are used up by closing it and the
    // shell hears nothing.
    const Case cases[] = {
        {"gated: Ctrl+K", Setup::gated, Qt::Key_K, Qt::ControlModifier, 1, {}, 0},
        {"gated: Ctrl+3", Setup::gated, Qt::Key_3, Qt::ControlModifier, 1, {}, 0},
        {"gated: Esc still pops", Setup::gatedWithPage, Qt::Key_Escape, Qt::NoModifier, 1, {}, 0},
        {"gated: Ctrl+1 leaves the page", Setup::gatedWithPage, Qt::Key_1, Qt::ControlModifier, 2, {}, 0},
        {"shell: Esc is the shell's back step", Setup::shellOnly, Qt::Key_Escape, Qt::NoModifier, 1,
            {QStringLiteral("back")}, 0},
        {"shell: Alt+Left", Setup::shellOnly, Qt::Key_Left, Qt::AltModifier, 1, {QStringLiteral("back")}, 0},
        {"shell: Ctrl+1", Setup::shellOnly, Qt::Key_1, Qt::ControlModifier, 1, {QStringLiteral("switchTo 0")}, 0},
        {"shell: Ctrl+4", Setup::shellOnly, Qt::Key_4, Qt::ControlModifier, 1, {QStringLiteral("switchTo 3")}, 0},
        {"shell: Ctrl+K", Setup::shellOnly, Qt::Key_K, Qt::ControlModifier, 2, {}, 1},
        {"page: Esc pops it", Setup::onePage, Qt::Key_Escape, Qt::NoModifier, 1, {}, 0},
        {"page: Alt+Left pops it", Setup::onePage, Qt::Key_Left, Qt::AltModifier, 1, {}, 0},
        {"three deep: Ctrl+3", Setup::threePages, Qt::Key_3, Qt::ControlModifier, 1, {QStringLiteral("switchTo 2")},
            0},
        {"three deep: Ctrl+2", Setup::threePages, Qt::Key_2, Qt::ControlModifier, 1, {QStringLiteral("switchTo 1")},
            0},
        {"a control keeps its own Ctrl+K", Setup::controlOnPage, Qt::Key_K, Qt::ControlModifier, 2, {}, 0},
        {"that control lets Esc through", Setup::controlOnPage, Qt::Key_Escape, Qt::NoModifier, 1, {}, 0},
        {"no search page yet", Setup::searchMissing, Qt::Key_K, Qt::ControlModifier, 1, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool gated = c.setup == Setup::gated || c.setup == Setup::gatedWithPage;
        if (c.setup == Setup::searchMissing)
            scope->routes().globalSearch = nullptr;
        start(!gated);
        CtrlKTaker* control = nullptr;
        if (c.setup == Setup::gatedWithPage || c.setup == Setup::onePage)
            pushPage();
        if (c.setup == Setup::threePages)
            for (int i = 0; i < 3; ++i)
                pushPage();
        if (c.setup == Setup::controlOnPage) {
            // A child added to a page that is already visible stays hidden until show(), and a
            // hidden widget does not get the key presses, so show() comes before setFocus().
            control = new CtrlKTaker(pushPage());
            control->show();
            control->setFocus();
        }
        press(c.key, c.modifiers);
        EXPECT_EQ(nav()->depth(), c.depthAfter);
        // Behind the gate there is no shell to ask, which counts as an empty list of calls.
        EXPECT_EQ(shell ? shell->calls : QStringList(), c.shellCalls);
        EXPECT_EQ(searchPagesMade, c.searchPages);
        // Has to be read before the app is deleted below, because the control lives on one of its
        // pages.
        if (control) {
            EXPECT_EQ(control->taken, c.key == Qt::Key_K ? 1 : 0);
        }

        // Each row needs a new app in the same window. The window outlives the app and a widget
        // holds only one layout, so the old layout goes too. The pointers are cleared because a
        // gated row reads shell without ever getting one.
        delete app;
        app = nullptr;
        shell = nullptr;
        delete window.layout();
        searchPagesMade = 0;
        scope->setShell(nullptr);
        // Puts a counting factory back, since the searchMissing row has removed it.
        scope->routes().globalSearch = [this]() {
            ++searchPagesMade;
            return new QWidget;
        };
        // The status outlives the app as well. Without this reset a gated row would start with the
        // status that the row before it had resolved.
        auth.resolve(AuthStatus::initializing);
    }
}

// The second Ctrl+K finds the search already open, so one page is made and the depth stays 2.
// Closing the page clears the flag, and the next press makes page number two.
TEST_F(AppTest, CtrlKOpensOneSearchPageAndAgainAfterItCloses)
{
    start();
    press(Qt::Key_K, Qt::ControlModifier);
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(searchPagesMade, 1);
    EXPECT_EQ(nav()->depth(), 2);
    EXPECT_TRUE(app->conveniences().searchOpen());

    press(Qt::Key_Escape);
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_FALSE(app->conveniences().searchOpen());
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(searchPagesMade, 2);
    EXPECT_EQ(nav()->depth(), 2);

    // A search page opened another way does not hold the flag.
    nav()->popUntilFirst();
    settleEvents();
    nav()->pushRoute(new Route(RouteKind::page, scope->routes().globalSearch(), QStringLiteral("globalSearch")));
    settleEvents();
    // The depth goes from 2 to 3 although a route with the same name is on top: what holds Ctrl+K
    // back is the flag set by the shortcut itself, not a look at the stack.
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(nav()->depth(), 3);
}

// Two pages over the gate give depth 3. Each press closes one page, and the shell hears nothing
// until a press finds the depth at 1.
TEST_F(AppTest, TheBackMouseButtonClosesAPageOrHandsTheRequestToTheShell)
{
    start();
    pushPage();
    pushPage();
    pressBackButton();
    EXPECT_EQ(nav()->depth(), 2);
    pressBackButton();
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_TRUE(shell->calls.isEmpty());

    // With nothing over the shell the press still reaches the control under the pointer.
    const int presses = shell->presses;
    pressBackButton();
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_EQ(shell->calls, QStringList{QStringLiteral("back")});
    EXPECT_EQ(shell->presses, presses + 1);

    // Other buttons are not back requests.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(500, 350));
    settleEvents();
    EXPECT_EQ(shell->calls.size(), 1);
    // The left click adds a press but no call: presses stands two above its starting value, while
    // the list of calls still holds the one "back".
    EXPECT_EQ(shell->presses, presses + 2);
}

// Esc and the mouse button both ask the page's guard, once each, so the count is 2 and the page
// stays open.
TEST_F(AppTest, ABackRequestThatAPageRefusesLeavesItOpen)
{
    start();
    QWidget* page = pushPage();
    int asked = 0;
    Route::of(page)->setPopGuard([&asked]() {
        ++asked;
        return false;
    });
    press(Qt::Key_Escape);
    pressBackButton();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(nav()->depth(), 2);
}

// Runs one navigator through pushes, pops, a replacement and removals, and compares the sentry's
// list of routes after each. A step starts from the stack that the step before it left, so the
// order of the rows cannot be changed freely.
TEST_F(AppTest, RouteSentryTable)
{
    start();
    RouteSentry& sentry = app->routeSentry();
    Navigator* n = nav();
    auto page = [](const char* name) {
        auto* w = new QWidget;
        return new Route(RouteKind::page, w, QString::fromLatin1(name));
    };
    auto names = [&sentry]() {
        QStringList out;
        for (Route* r : sentry.routes())
            out << r->name();
        return out.join(QLatin1Char(' '));
    };
    EXPECT_EQ(names(), QStringLiteral("authGate"));
    EXPECT_FALSE(sentry.poppablePageOnTop());

    struct Step {
        const char* name;
        std::function<void()> act;
        QString routes;
        // True only when the top route is a page above the first one. In "authGate a d" the dialog
        // on top makes it false although page a lies below, and a lone "authGate" gives false too.
        bool poppable;
    };
    // Captured by reference, because these are filled in only when the steps run: "replace the
    // page" needs the route that the first step stored in a, and the later removal needs b.
    Route* a = nullptr;
    Route* b = nullptr;
    Route* dialog = nullptr;
    const Step steps[] = {
        {"push a page", [&]() { a = n->pushRoute(page("a")); }, QStringLiteral("authGate a"), true},
        {"push a dialog", [&]() { dialog = n->pushRoute(new Route(RouteKind::dialog, new QWidget, QStringLiteral("d"))); },
            QStringLiteral("authGate a d"), false},
        {"pop the dialog", [&]() { n->pop(); }, QStringLiteral("authGate a"), true},
        {"replace the page", [&]() { b = page("b"); n->replace(a, b); }, QStringLiteral("authGate b"), true},
        {"push a sheet", [&]() { n->pushRoute(new Route(RouteKind::sheet, new QWidget, QStringLiteral("s"))); },
            QStringLiteral("authGate b s"), false},
        {"remove the page below the sheet", [&]() { n->removeRoute(b); }, QStringLiteral("authGate s"), false},
        {"push over the first, clearing the rest",
            [&]() { n->pushRouteAndRemoveUntil(page("c"), [n](const Route* r) { return n->isFirst(r); }); },
            QStringLiteral("authGate c"), true},
        {"pop to the first", [&]() { n->popUntilFirst(); }, QStringLiteral("authGate"), false},
    };
    (void)dialog;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        settleEvents();
        EXPECT_EQ(names(), step.routes);
        EXPECT_EQ(sentry.poppablePageOnTop(), step.poppable);
    }
}

// Adds one plain child widget to the floating layer of a started app, so that the tests can see
// when the layer shows, what area takes input and how it is painted.
class FloatingLayerTest : public AppTest
{
protected:
    void SetUp() override
    {
        start();
        button = new QWidget(app->floatingLayer());
        button->setObjectName(QStringLiteral("navButton"));
        // The fixed geometry matters to the fade tests: one expects the layer's mask to be exactly
        // this rectangle, the other samples the pixel in its middle.
        button->setGeometry(932, 632, 56, 56);
        button->show();
        settleEvents();
    }
    void TearDown() override
    {
        // The count of hides lives outside the test object. A test that stops between hide() and
        // unhide() would otherwise leave the button hidden for the tests after it.
        while (GlobalNavButton::hiddenBy() > 0)
            GlobalNavButton::unhide();
        // Undoes the setReducedMotion(false) of the fade tests, which would otherwise last beyond
        // them.
        setReducedMotion(true);
    }
    FloatingLayer* layer() const { return app->floatingLayer(); }

    QWidget* button = nullptr;
};

// The layer shows when a page is on top and nobody hides the button; a dialog on top or a bare
// shell keeps it away. Hides are counted, so after two of them the first unhide changes nothing
// and the second brings the layer back. Each row builds on the state the row before it left.
TEST_F(FloatingLayerTest, VisibilityTable)
{
    struct Step {
        const char* name;
        std::function<void()> act;
        bool shown;
    };
    Route* dialog = nullptr;
    const Step steps[] = {
        {"only the shell", [] {}, false},
        {"one page", [&]() { pushPage(); }, true},
        {"a dialog over it", [&]() { dialog = nav()->pushRoute(new Route(RouteKind::dialog, new QWidget)); }, false},
        {"the dialog closed", [&]() { nav()->pop(); }, true},
        {"a page hides the button", [] { GlobalNavButton::hide(); }, false},
        {"a second page hides it too", [] { GlobalNavButton::hide(); }, false},
        {"one of them unhides", [] { GlobalNavButton::unhide(); }, false},
        {"the other unhides", [] { GlobalNavButton::unhide(); }, true},
        {"the theme changes", [&]() { await(theme->setThemeMode(ThemeMode::dark)); }, true},
        {"another page", [&]() { pushPage(); }, true},
        {"a jump to search over the shell",
            [&]() {
                // Two pages are open here and both give way to the search page in one call. The
                // layer must be shown afterwards, and closing that page leaves only the shell,
                // which hides it.
                nav()->pushRouteAndRemoveUntil(new Route(RouteKind::page, new QWidget, QStringLiteral("globalSearch")),
                    [this](const Route* r) { return nav()->isFirst(r); });
            },
            true},
        {"the search page closed", [&]() { nav()->pop(); }, false},
    };
    (void)dialog;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        settleEvents();
        EXPECT_EQ(layer()->isShown(), step.shown);
        EXPECT_EQ(layer()->isVisible(), step.shown);
        EXPECT_DOUBLE_EQ(layer()->opacity(), step.shown ? 1.0 : 0.0);
    }
}

TEST_F(FloatingLayerTest, ItFadesInOver200MsAndLetsInputThroughWhileFadingOut)
{
    // The fade is driven by hand: no event is processed while it runs, so no real time passes.
    setReducedMotion(false);
    // Finds the fade that is running and pauses it, so that only setCurrentTime() moves it.
    // Returns null if nothing is running, which the callers check before using it. A paused fade
    // no longer counts as running, so the call after pop() picks up the fade out.
    auto runningFade = [this]() -> QVariantAnimation* {
        for (auto* animation : layer()->findChildren<QVariantAnimation*>())
            if (animation->state() == QAbstractAnimation::Running) {
                animation->pause();
                return animation;
            }
        return nullptr;
    };
    nav()->pushRoute(new Route(RouteKind::page, new QWidget, QStringLiteral("page")));
    QVariantAnimation* fadeIn = runningFade();
    ASSERT_NE(fadeIn, nullptr);
    EXPECT_EQ(fadeIn->duration(), 200);
    EXPECT_EQ(fadeIn->easingCurve().type(), QEasingCurve::OutCubic);
    EXPECT_TRUE(layer()->isVisible());
    EXPECT_DOUBLE_EQ(layer()->opacity(), 0.0);
    // OutCubic follows 1 - (1 - t)^3. Half of the 200 ms gives t = 0.5 and so an opacity of about
    // 0.875.
    fadeIn->setCurrentTime(100);
    EXPECT_GT(layer()->opacity(), 0.5); // ease-out: well past half way at half the time
    EXPECT_LT(layer()->opacity(), 1.0);
    // Only the floating widgets take input.
    EXPECT_EQ(layer()->mask(), QRegion(button->geometry()));
    // A mask also limits where a widget receives the mouse. Clicks outside the button therefore
    // reach the page below, although the layer as a whole is not transparent to them.
    EXPECT_FALSE(layer()->testAttribute(Qt::WA_TransparentForMouseEvents));
    fadeIn->setCurrentTime(200);
    EXPECT_DOUBLE_EQ(layer()->opacity(), 1.0);

    nav()->pop();
    QVariantAnimation* fadeOut = runningFade();
    ASSERT_NE(fadeOut, nullptr);
    EXPECT_TRUE(layer()->isVisible());
    // The layer stays visible until the fade out ends. Without this attribute the vanishing button
    // would still catch clicks meant for what lies under it.
    EXPECT_TRUE(layer()->testAttribute(Qt::WA_TransparentForMouseEvents));
    fadeOut->setCurrentTime(100);
    EXPECT_GT(layer()->opacity(), 0.0);
    // The end of the fade has to hide the widget as well, not only bring its opacity to 0.
    fadeOut->setCurrentTime(200);
    EXPECT_FALSE(layer()->isVisible());
    EXPECT_DOUBLE_EQ(layer()->opacity(), 0.0);
}

// A page built while the layer fades in must not be sized and laid out by a frame of that fade:
// a frame draws the layer as it was when the fade began.
TEST_F(FloatingLayerTest, AFrameOfItsFadeLaysOutNothingElseInTheWindow)
{
    struct Red : QWidget {
        using QWidget::QWidget;
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(255, 0, 0)); }
    };
    auto* red = new Red(button);
    red->setGeometry(button->rect());
    red->show();
    setReducedMotion(false);
    nav()->pushRoute(new Route(RouteKind::page, new QWidget, QStringLiteral("page")));
    QVariantAnimation* fadeIn = nullptr;
    for (auto* animation : layer()->findChildren<QVariantAnimation*>())
        if (animation->state() == QAbstractAnimation::Running)
            fadeIn = animation;
    ASSERT_NE(fadeIn, nullptr);
    // From here on only greenAt() moves the fade.
    fadeIn->pause();

    struct Sized : QWidget {
        using QWidget::QWidget;
        int resizes = 0;
        void resizeEvent(QResizeEvent*) override { ++resizes; }
    };
    // resize() on a widget that has not been shown only marks the resize event as pending. Qt
    // delivers it when the widget is shown, or earlier if something renders or lays out the tree,
    // and the count of resizes would then give that away.
    auto* built = new Sized(nav());
    built->resize(300, 200);
    // Without a pending event, the zero count at the end would prove nothing.
    ASSERT_TRUE(built->testAttribute(Qt::WA_PendingResizeEvent));

    // Reads the pixels that the window's own paint pass left. Grabbing the window instead would
    // render the widget tree once more and could itself deliver the pending resize.
    QPaintDevice* frame = window.backingStore()->paintDevice();
    // The cast to QImage in greenAt() is valid only if the backing store paints into an image.
    ASSERT_EQ(frame->devType(), QInternal::Image);
    // The backing store counts device pixels. With the layer at the window's origin the middle of
    // the button is (959, 659), which becomes (1918, 1318) at a ratio of 2.
    const QPoint centre = button->mapTo(&window, button->rect().center()) * window.devicePixelRatio();
    // Pure red has no green, so the green left in the pixel shows how much of the background still
    // comes through. At 20 ms an OutCubic fade is at about 0.27 and at 120 ms at about 0.94, so a
    // background green of 250 would drop from about 182 to 16 without reaching 0.
    auto greenAt = [&](int ms) {
        fadeIn->setCurrentTime(ms);
        // Delivers only the window's update request, which paints the frame at once. Other queued
        // events stay where they are, so a resize seen by the test could only come from the frame.
        QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
        return qGreen(static_cast<const QImage*>(frame)->pixel(centre));
    };
    const int early = greenAt(20);
    const int later = greenAt(120);
    EXPECT_LT(later, early) << "the frames show the button fading in";
    EXPECT_GT(later, 0);
    EXPECT_EQ(built->resizes, 0);
    fadeIn->setCurrentTime(200);
}

} // namespace
