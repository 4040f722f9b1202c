/*
 * Exercises the floating button that opens the jump menu: its first-time hint, its menu, dragging,
 * and where it sits. Each test starts the app, usually with a page pushed over the shell so that
 * the button shows, then sends mouse input and reads the result from widget positions, stored
 * preferences, shell calls and the navigator's routes. The preferences nav.hintShown, nav.buttonFx
 * and nav.buttonFy link the steps, as a click or drag writes them and later clicks or a new layer
 * depend on them.
 */
#include "app_fixture.h"

#include "app/floating_layer.h"
#include "app/melvarra_app.h"
#include "features/shell/global_nav_layer.h"
#include "kit/ui/navigator.h"
#include "platform/fakes/fake_haptics.h"
#include "support/await.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <limits>

// The floating navigation button over pages pushed on the shell, in a 1280 × 720 window.
namespace {

class GlobalNavLayerTest : public AppTest
{
protected:
    GlobalNavLayerTest()
    {
        Haptics::install(haptics);
        window.resize(1280, 720);
        // The base constructor has already built the scope, so the route can be filled in here,
        // before the app starts.
        scope->routes().settings = []() {
            auto* page = new QWidget;
            page->setObjectName(QStringLiteral("settingsPage"));
            return page;
        };
    }
    ~GlobalNavLayerTest() override { Haptics::install(nullptr); }

    // Starts the app with one page open over the shell.
    void open()
    {
        start();
        pushPage(QStringLiteral("page1"));
        settleEvents();
    }
    // Finds hidden widgets too, so a part that exists may still be invisible; null means it does
    // not exist.
    QWidget* part(const QString& name) const { return window.findChild<QWidget*>(name); }
    QWidget* button() const { return part(QStringLiteral("navButton")); }
    QPoint buttonAt() const { return button()->mapTo(&window, QPoint(0, 0)); }
    void click(QWidget* target, Qt::MouseButton which = Qt::LeftButton)
    {
        QTest::mouseClick(target, which, {}, target->rect().center());
        settleEvents();
    }
    // A drag of the button by delta in a few steps, as the window system delivers it.
    void drag(QPoint delta)
    {
        QWidget* b = button();
        // The pointer moves on the screen; the button moves under it.
        const QPoint start = b->mapToGlobal(b->rect().center());
        auto send = [b](QEvent::Type type, QPoint global, Qt::MouseButtons held) {
            QMouseEvent event(type, b->mapFromGlobal(global), global, Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(b, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        // For a delta of (-600, -320) the moves end at (-150, -80), (-300, -160), (-450, -240) and
        // (-600, -320) from the start.
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, start + delta * step / 4, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + delta, Qt::NoButton);
        settleEvents();
    }
    // Rows come in child order, with a dash for a separator. A child without a matching label is
    // skipped, and no open menu gives an empty list.
    QStringList menuRows() const
    {
        QStringList rows;
        QWidget* menu = part(QStringLiteral("popupMenu"));
        if (!menu)
            return rows;
        for (QWidget* row : menu->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (row->objectName() == QLatin1String("popupMenu.separator"))
                rows << QStringLiteral("—");
            else if (auto* label = row->findChild<QLabel*>(row->objectName() + QStringLiteral(".label")))
                rows << label->text();
        }
        return rows;
    }

    std::shared_ptr<FakeHaptics> haptics = std::make_shared<FakeHaptics>();
};

const QStringList kMenu{"Home", "Songs", "Studio", "Gigs", "Tools", "—", "Search everything", "Settings"};

} // namespace

TEST_F(GlobalNavLayerTest, TheFirstClickExplainsTheButtonAndGotItLetsTheNextOneOpenTheMenu)
{
    open();
    EXPECT_TRUE(app->floatingLayer()->isShown());
    // The button is 56 wide with a margin of 12: 1280 - 56 - 12 = 1212 and 720 - 56 - 12 = 652.
    EXPECT_EQ(buttonAt(), QPoint(1212, 652));
    EXPECT_EQ(button()->accessibleName(), QStringLiteral("Jump anywhere — Home, spaces, search, settings"));

    click(button());
    QWidget* bubble = part(QStringLiteral("navButton.bubble"));
    ASSERT_TRUE(bubble->isVisible());
    EXPECT_EQ(part(QStringLiteral("popupMenu")), nullptr) << "the click is taken by the hint";
    const QRect box(bubble->mapTo(&window, QPoint(0, 0)), bubble->size());
    // QRect::bottom() is one less than the real edge, hence the + 1. The bubble ends at 642, 10
    // above the button's top at 652.
    EXPECT_EQ(box.bottom() + 1, 642);
    // Centred on the button at 1240, a bubble 250 wide would run from 1115 to 1365, past the
    // window's 1280. It is moved to 1022, which leaves 8 free on the right.
    EXPECT_EQ(box.left(), 1280 - 258) << "centred on the button, clamped inside the window";
    EXPECT_EQ(box.width(), 250);
    EXPECT_EQ(static_cast<QLabel*>(part(QStringLiteral("navButton.hint")))->text(),
        QStringLiteral("Hi! Tap me to jump anywhere in the app. And you can DRAG me wherever you like — I'll remember "
                       "where you leave me."));

    click(part(QStringLiteral("navButton.gotIt")));
    EXPECT_FALSE(bubble->isVisible());
    EXPECT_EQ(prefs.getBool(QStringLiteral("nav.hintShown")), true);

    click(button());
    EXPECT_EQ(menuRows(), kMenu);
    // The list covers the whole test, so all three clicks together made one request.
    EXPECT_EQ(haptics->requests(), QStringList{"selection"});
}

TEST_F(GlobalNavLayerTest, ARightClickOrAHoldOpensTheMenuEvenWithTheHintPending)
{
    open();
    click(button());
    ASSERT_TRUE(part(QStringLiteral("navButton.bubble"))->isVisible());
    click(button(), Qt::RightButton);
    EXPECT_EQ(menuRows(), kMenu);
    EXPECT_FALSE(part(QStringLiteral("navButton.bubble"))->isVisible()) << "the bubble would cover the menu";
    EXPECT_FALSE(prefs.getBool(QStringLiteral("nav.hintShown")).has_value()) << "the hint is still pending";
    // The menu is closed through the navigator, so that the hold below starts without one.
    nav()->maybePop();
    settleEvents();

    QTest::mousePress(button(), Qt::LeftButton, {}, button()->rect().center());
    // The hold is measured on the manual clock, so advancing it between press and release is
    // enough and the test does not wait.
    clock.advance(500);
    QTest::mouseRelease(button(), Qt::LeftButton, {}, button()->rect().center());
    settleEvents();
    EXPECT_EQ(menuRows(), kMenu);
    EXPECT_FALSE(part(QStringLiteral("navButton.bubble"))->isVisible()) << "the hold is no plain click";
    EXPECT_FALSE(prefs.getBool(QStringLiteral("nav.hintShown")).has_value());
}

TEST_F(GlobalNavLayerTest, ADraggedButtonKeepsItsPlaceAsFractionsAndEndsTheHint)
{
    open();
    // From the bottom-right corner to the centre of the free area: 12 … 1212 × 12 … 652.
    drag(QPoint(612 - 1212, 332 - 652));
    EXPECT_EQ(buttonAt(), QPoint(612, 332));
    // The place is stored as a share of the free range: (612 - 12) / (1212 - 12) = 0.5 across and
    // (332 - 12) / (652 - 12) = 0.5 down.
    EXPECT_DOUBLE_EQ(*prefs.getDouble(QStringLiteral("nav.buttonFx")), 0.5);
    EXPECT_DOUBLE_EQ(*prefs.getDouble(QStringLiteral("nav.buttonFy")), 0.5);
    EXPECT_EQ(prefs.getBool(QStringLiteral("nav.hintShown")), true) << "a drag acknowledges the hint";
    EXPECT_FALSE(part(QStringLiteral("navButton.bubble"))->isVisible());
    EXPECT_EQ(part(QStringLiteral("popupMenu")), nullptr);

    // The free width is now 12 to 572, so a share of 0.5 gives 12 + 560 / 2 = 292. The height is
    // unchanged, and so is 332.
    window.resize(640, 720);
    settleEvents();
    EXPECT_EQ(buttonAt(), QPoint(12 + (640 - 12 - 56 - 12) / 2, 332)) << "still the centre of the free width";

    drag(QPoint(5000, 5000));
    EXPECT_EQ(buttonAt(), QPoint(640 - 68, 720 - 68)) << "held inside the window";
}

TEST_F(GlobalNavLayerTest, StoredPlacesOutsideTheWindowAreBroughtBackOnScreen)
{
    // Shares are held to 0 … 1: 2.5 ends at the right edge, -1.0 at the top and -3.0 at the left.
    // NaN fails every comparison, so a plain clamp need not catch it; it has to give the right
    // edge, where an unmoved button sits.
    const struct {
        double fx, fy;
        QPoint at;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 0.0, QPoint(1212, 12)},
        {2.5, -1.0, QPoint(1212, 12)},
        {-3.0, 0.5, QPoint(12, 332)},
    };
    start();
    GlobalNavLayer* layer = app->navLayer();
    for (const auto& c : cases) {
        await(prefs.setDouble(QStringLiteral("nav.buttonFx"), c.fx));
        await(prefs.setDouble(QStringLiteral("nav.buttonFy"), c.fy));
        // The stored place is picked up by a new layer, so each case replaces the old one after
        // writing its values.
        delete layer;
        layer = new GlobalNavLayer(app->floatingLayer(), nav(), *scope);
        settleEvents();
        EXPECT_EQ(layer->button()->pos(), c.at) << c.fx << ", " << c.fy;
    }
}

TEST_F(GlobalNavLayerTest, TinyWindowsKeepTheButtonAndTheBubbleOnScreen)
{
    // Too small on purpose: the button and its margins need 56 + 24 = 80 in height, and the bubble
    // is 250 wide. The bubble cannot fit, so only its left and top edges are checked.
    window.resize(200, 60);
    open();
    click(button());
    const QRect layer = app->floatingLayer()->rect();
    EXPECT_TRUE(layer.contains(QRect(button()->pos(), button()->size())));
    QWidget* bubble = part(QStringLiteral("navButton.bubble"));
    EXPECT_GE(bubble->x(), 0);
    EXPECT_GE(bubble->y(), 0);
}

TEST_F(GlobalNavLayerTest, EachMenuEntryGoesWhereItSays)
{
    // With the hint already seen, the first click opens the menu.
    prefs.setBool(QStringLiteral("nav.hintShown"), true);
    // For the first four entries the recording shell pops the pages itself. Search and settings do
    // not call the shell, yet a, b and c must be gone, leaving the new page directly over
    // authGate.
    const struct {
        const char* entry;
        QStringList shellCalls;
        QStringList routes;
    } cases[] = {
        {"home", {"showLanding"}, {"authGate"}},
        {"songs", {"switchTo 0"}, {"authGate"}},
        {"studio", {"switchTo 1"}, {"authGate"}},
        {"live", {"switchTo 2"}, {"authGate"}},
        {"tools", {"switchTo 3"}, {"authGate"}},
        {"search", {}, {"authGate", "globalSearch"}},
        {"settings", {}, {"authGate", "settings"}},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The previous case may have left its page open. The calls are cleared after this, so that
        // each case sees only its own.
        nav()->popUntilFirst();
        shell->calls.clear();
        pushPage(QStringLiteral("a"));
        pushPage(QStringLiteral("b"));
        pushPage(QStringLiteral("c"));
        click(button());
        click(part(QStringLiteral("popupMenu.item.") + QLatin1String(c.entry)));
        EXPECT_EQ(shell->calls, c.shellCalls);
        QStringList names;
        for (const Route* route : nav()->routes())
            names << route->name();
        EXPECT_EQ(names, c.routes);
    }
    // Closing search leaves the shell alone, and the button with the pages it served.
    nav()->maybePop();
    settleEvents();
    // The last case left the settings page open, so one pop leads back to the shell.
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_FALSE(app->floatingLayer()->isShown());
}

TEST_F(GlobalNavLayerTest, AnEntryWhosePageIsNotBuiltDoesNothing)
{
    prefs.setBool(QStringLiteral("nav.hintShown"), true);
    // An empty function stands for a page that is not built. The entry is still in the menu and
    // can be clicked, but page1 has to remain on top.
    scope->routes().settings = {};
    open();
    click(button());
    click(part(QStringLiteral("popupMenu.item.settings")));
    EXPECT_EQ(nav()->depth(), 2);
    EXPECT_EQ(nav()->top()->name(), QStringLiteral("page1"));
}
