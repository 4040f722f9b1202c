/*
 * Drives the shell window through a series of states and saves a picture of each one in every
 * classic look, with assertions that the expected part is really on screen. The fixture fills the
 * stores in its constructor, so the library is in place before a test calls start(). Each test
 * then loops over the looks: it applies one, brings the screen to a state, and grabs the window.
 * Window, shell and scope last for the whole test, so each pass must close or reset what the
 * previous one left behind.
 */
#include "shell/shell_fixture.h"

#include "app/floating_layer.h"
#include "features/home/home_greeting.h"
#include "features/home/home_screen.h"
#include "features/onboarding/onboarding_tour.h"
#include "features/onboarding/whats_new.h"
#include "features/shell/global_nav_layer.h"
#include "features/shell/global_search_screen.h"
#include "features/shell/spaces_bar.h"
#include "kit/furniture/shell_state.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/navigator.h"
#include "kit/ui/ui_theme.h"
#include "support/await.h"

#include "build_tree.h"
#include "support/review_looks.h"

#include <QAbstractButton>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

// Renders the shell, search and onboarding screens into build/ui-review/ in the classic looks,
// 1280 × 720, on 2026-03-10 19:30, over a small library.
namespace {

class ShellReviewTest : public ShellTest
{
protected:
    ShellReviewTest()
    {
        Note song;
        song.title = QStringLiteral("Tomorrow's train");
        song.lyrics = QStringLiteral("[G]The platform hums, the [C]lights go low");
        Note another;
        another.title = QStringLiteral("Paper boats");
        another.lyrics = QStringLiteral("We folded every letter into boats");
        scope->noteStore.setRecords({song, another});
        Setlist gig;
        gig.name = QStringLiteral("Friday at the Anchor");
        gig.venue = QStringLiteral("The Anchor");
        // The dereference needs fields that form a real date. 13 March 2026 is a Friday, which
        // agrees with the setlist's name.
        gig.date = *LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 13, .hour = 20});
        scope->setlistStore.setRecords({gig});
        PerformanceProject demo;
        demo.title = QStringLiteral("Tomorrow's train — demo");
        demo.tracks = {std::make_shared<DemoTrack>(), std::make_shared<DemoTrack>()};
        scope->demoStore.setRecords({demo});
        dir = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
        // mkpath also succeeds when the folder already exists. Its result is not looked at; a
        // folder that could not be made shows up as a failed save in picture().
        QDir().mkpath(dir);
        // Puts the pointer off the window, so that no control is drawn in its hover state.
        QCursor::setPos(-1000, -1000);
        // Home's greeting is drawn at random: fixed here, so the pictures are the same every run.
        setHomeRandom([](quint32) { return 0u; });
    }
    // The random source is set through a free function and outlives the fixture, so it is put back
    // here; otherwise later tests in the same process would go on drawing 0.
    ~ShellReviewTest() override { setHomeRandom({}); }

    // Settles after changing the theme, so that the restyling is done before the test acts on the
    // widgets.
    void useLook(const ReviewLook& look)
    {
        applyReviewLook(*scope->theme, look);
        settle();
    }
    // Saves the window under the state's name, a hyphen and the look's name. It also requires
    // every label in the window to be plain text: QLabel's default format guesses, and would
    // render a title that looks like markup as rich text.
    void picture(const QString& name, const ReviewLook& look)
    {
        settle();
        const QString path = dir + QStringLiteral("/%1-%2.png").arg(name, QLatin1String(look.name));
        // A failed ASSERT leaves only this helper, not the test that called it, so the remaining
        // pictures are still attempted.
        ASSERT_TRUE(window.grab().save(path)) << path.toStdString();
        for (const QLabel* label : window.findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }

    QString dir;
};

} // namespace

TEST_F(ShellReviewTest, ShellPictures)
{
    // The answer has to be in place before start(), so that the shell's version request finds it.
    // 1.2.4 counts as newer than the running version, which is what brings up the card.
    server.answer(QStringLiteral("/version.json"), 200, R"({"linux":"1.2.4"})");
    start();
    waitUntil([&]() { return !shell->openCards().isEmpty(); }, "the update card");
    // The scope's clock is manual and moves only when told to, so the card's timed steps need this
    // push before the pictures.
    scope->manualClock.advance(450);
    for (const ReviewLook& look : kClassicLooks) {
        SCOPED_TRACE(look.name);
        useLook(look);
        shell->switchTo(3, nullptr);
        picture(QStringLiteral("shell-updatecard-shown"), look);
    }
    // One card serves all the looks above; it is finished here so that it does not cover the
    // pictures that follow.
    shell->openCards().first().finish();
    settle();

    auto* floating = new FloatingLayer(&window);
    // The layer is in no layout, so it is given the window's full area by hand.
    floating->setGeometry(window.rect());
    floating->setShown(true);
    auto* navLayer = new GlobalNavLayer(floating, nav, *scope);
    for (const ReviewLook& look : kClassicLooks) {
        SCOPED_TRACE(look.name);
        useLook(look);
        // Removes the page that the previous look's pass left on the navigator, so each pass
        // starts from the shell.
        nav->popUntilFirst();
        shell->switchTo(3, nullptr);
        settle();
        EXPECT_EQ(shell->bar()->selectedIndex(), 3);
        // The layer is hidden for the pictures of the shell itself and shown again once a page
        // lies over the shell.
        floating->setShown(false);
        picture(QStringLiteral("shell-spaces-tools"), look);

        QTest::mouseClick(shell->bar()->createButton(), Qt::LeftButton);
        settle();
        ASSERT_NE(part(QStringLiteral("quickCreate")), nullptr);
        picture(QStringLiteral("shell-quickcreate-open"), look);
        // The quick-create panel closes as a navigator route; left open, it would be the top route
        // when the page is pushed.
        nav->maybePop();
        settle();

        pushPage(QStringLiteral("page"));
        floating->setShown(true);
        // Raised above the window's other children, so that nothing covers the button about to be
        // clicked.
        floating->raise();
        settle();
        QTest::mouseClick(navLayer->button(), Qt::LeftButton, {}, navLayer->button()->rect().center());
        settle();
        ASSERT_TRUE(part(QStringLiteral("navButton.bubble"))->isVisible());
        // The hint reads in the look's inverted colours.
        EXPECT_EQ(part<QLabel>(QStringLiteral("navButton.hint"))->palette().color(QPalette::WindowText),
            uiColours().onInverseSurface);
        picture(QStringLiteral("shell-navbutton-bubble"), look);
        // A right click opens the menu even with the hint pending.
        QTest::mouseClick(navLayer->button(), Qt::RightButton, {}, navLayer->button()->rect().center());
        settle();
        ASSERT_NE(part(QStringLiteral("popupMenu")), nullptr);
        picture(QStringLiteral("shell-jumpmenu-open"), look);
        // Closes only the menu; the page beneath it stays until popUntilFirst() in the next pass.
        nav->maybePop();
        settle();
    }
}

TEST_F(ShellReviewTest, SearchPictures)
{
    start();
    auto* page = new GlobalSearchScreen(*scope);
    nav->pushRoute(new Route(RouteKind::page, page, QStringLiteral("globalSearch")));
    for (const ReviewLook& look : kClassicLooks) {
        SCOPED_TRACE(look.name);
        useLook(look);
        // The page stays open across the looks, so the "xyz" of the previous pass has to be
        // cleared first.
        page->field()->clear();
        picture(QStringLiteral("shell-search-empty"), look);
        // "to" occurs in the library, for example in "Tomorrow's train", while "xyz" below occurs
        // in none of its texts.
        page->field()->setText(QStringLiteral("to"));
        picture(QStringLiteral("shell-search-filled"), look);
        page->field()->setText(QStringLiteral("xyz"));
        picture(QStringLiteral("shell-search-nomatch"), look);
    }
}

TEST_F(ShellReviewTest, OnboardingPictures)
{
    start();
    scope->auth.signOut();
    for (const ReviewLook& look : kClassicLooks) {
        SCOPED_TRACE(look.name);
        useLook(look);
        // A QCoro task starts running at once, so the tour is on screen after settle(). It is
        // awaited only after the closing click: awaiting it here would wait for a click that never
        // comes.
        QCoro::Task<> tour = showOnboardingTour(shell, *scope, scope->auth);
        settle();
        picture(QStringLiteral("onboarding-tour-first"), look);
        // Three clicks lead from the first page to the one that offers an account.
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(part(QStringLiteral("tour.next")), Qt::LeftButton);
            settle();
        }
        ASSERT_NE(part(QStringLiteral("tour.createAccount")), nullptr);
        picture(QStringLiteral("onboarding-tour-account"), look);
        QTest::mouseClick(part(QStringLiteral("tour.maybeLater")), Qt::LeftButton);
        await(std::move(tour));

        // Written again for each look, so that every pass starts from the same seen version,
        // whatever showing the cards has stored.
        await(scope->prefs.setString(QStringLiteral("whatsnew.seen"), QStringLiteral("1.0.36")));
        QCoro::Task<> cards = maybeShowWhatsNew(shell, *scope);
        settle();
        picture(QStringLiteral("onboarding-whatsnew-cards"), look);
        QTest::mouseClick(part(QStringLiteral("whatsNew.skip")), Qt::LeftButton);
        await(std::move(cards));

        QCoro::Task<> empty = showWhatsNewDialog(shell, *scope);
        settle();
        picture(QStringLiteral("onboarding-whatsnew-empty"), look);
        QTest::mouseClick(part(QStringLiteral("whatsNew.skip")), Qt::LeftButton);
        await(std::move(empty));
    }
}

TEST_F(ShellReviewTest, HomeInTheShellPicture)
{
    // The factory must be set before start(), which makes the shell with its landing.
    landing = [this](QWidget* parent) -> QWidget* { return new HomeScreen(*scope, parent); };
    start();
    for (const ReviewLook& look : kClassicLooks) {
        SCOPED_TRACE(look.name);
        useLook(look);
        shell->switchTo(0, nullptr);
        shell->showLanding(nullptr);
        settle();
        // The cast gives null for a page of another class, so the fixture's counting test page
        // cannot be pictured by mistake.
        ASSERT_NE(qobject_cast<HomeScreen*>(shell->landingPage()), nullptr);
        picture(QStringLiteral("shell-landing-home"), look);
    }
}
