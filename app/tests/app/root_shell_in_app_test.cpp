/*
 * Puts the real root shell into the app and checks that Esc, Ctrl+digit and a click on the spaces
 * bar move it between Home and its spaces. The constructor fills in the space factories and the
 * shell factory, so both are ready before start() builds the app. The results are read from the
 * shared ShellState, the bar and the navigator's depth.
 */
#include "app_fixture.h"

#include "app/melvarra_app.h"
#include "features/shell/root_shell.h"
#include "features/shell/spaces_bar.h"
#include "kit/furniture/shell_state.h"
#include "kit/ui/navigator.h"

#include <QAbstractButton>
#include <QTest>
#include <QTimer>

// The root shell as the app shows it: the desktop keys reach it through the root navigator.
namespace {

class RootShellInAppTest : public AppTest
{
protected:
    RootShellInAppTest()
    {
        // Start-up offers ask nobody: no site, and a database that refuses at once.
        prefs.setString(QStringLiteral("backend.databaseUrl"), QStringLiteral("http://127.0.0.1:9"));
        AppRoutes& routes = scope->routes();
        // Listed in tab order, so factory i makes the page named "space" plus i: Ctrl+3 selects
        // index 2 and shows space2.
        std::function<QWidget*()>* spaces[] = {&routes.songsSpace, &routes.studioSpace, &routes.gigsSpace, &routes.toolsSpace};
        for (int i = 0; i < 4; ++i)
            *spaces[i] = [i]() {
                auto* page = new QWidget;
                page->setObjectName(QStringLiteral("space%1").arg(i));
                return page;
            };
        shellFactory = [this](QWidget* parent) -> QWidget* {
            rootShell = new RootShell(*scope, {}, nullptr, parent);
            return rootShell;
        };
    }
    ~RootShellInAppTest() override
    {
        // Gives the shell time to finish its pending cards before the fixture goes.
        // WaitForMoreEvents would block with nothing queued, so a 10 ms timer wakes each round,
        // and 400 rounds bound the wait to roughly four seconds.
        for (int round = 0; round < 400 && rootShell && rootShell->cardsPending(); ++round) {
            QTimer wake;
            wake.setSingleShot(true);
            wake.start(10);
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }

    // Becomes null when the shell is deleted, which the loop in the destructor relies on.
    QPointer<RootShell> rootShell;
};

} // namespace

TEST_F(RootShellInAppTest, EscapeStepsBackToHomeAndCtrlDigitsJumpToASpaceFromAnyDepth)
{
    start();
    ASSERT_NE(rootShell, nullptr);
    EXPECT_EQ(scope->shell(), static_cast<ShellControl*>(rootShell.data()));
    ShellState& state = ShellState::instance();

    QTest::mouseClick(rootShell->bar()->item(3), Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(state.tabIndex(), 3);
    EXPECT_FALSE(state.landingVisible());

    press(Qt::Key_Escape);
    EXPECT_TRUE(state.landingVisible());
    // On Home no space is selected, which the bar reports as -1.
    EXPECT_EQ(rootShell->bar()->selectedIndex(), -1);
    press(Qt::Key_Escape);
    EXPECT_TRUE(state.landingVisible());
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_TRUE(rootShell->isVisible()) << "Esc on Home leaves the shell in place";

    pushPage(QStringLiteral("a"));
    pushPage(QStringLiteral("b"));
    pushPage(QStringLiteral("c"));
    press(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_EQ(state.tabIndex(), 2);
    EXPECT_FALSE(state.landingVisible());
    EXPECT_TRUE(app->findChild<QWidget*>(QStringLiteral("space2"))->isVisible());
}
