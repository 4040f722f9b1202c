/*
 * Covers the onboarding tour and the "what's new" dialog as a user walks through them, along with
 * the version and card selection behind the latter. Both are coroutines: a test starts one, lets
 * it settle so the dialog is on the navigator, clicks it closed and only then awaits the task.
 * Awaiting earlier would wait for a click that never comes. The witness shell and the sign-in stub
 * note the navigator depth at the moment they are called, which proves that a dialog was closed
 * before the next step began.
 */
#include "shell/shell_fixture.h"

#include "features/onboarding/onboarding_tour.h"
#include "features/onboarding/whats_new.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_scale.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>


namespace {

// A shell control that notes what it was asked and whether a dialog still lay over the shell.
class WitnessShell final : public ShellControl
{
public:
    // Keeps a reference to the fixture's pointer, not a copy of its value. The witness is built
    // before the constructor body calls start(), so a navigator set there is still seen.
    explicit WitnessShell(Navigator*& nav) : m_nav(nav) {}
    void switchTo(int index, Navigator* nav) override
    {
        // The depth is noted before the pop below; otherwise it would read 1 even with a dialog
        // still open. It comes from the fixture's navigator because the argument may be null.
        calls << QStringLiteral("switchTo %1 depth %2").arg(index).arg(m_nav->depth());
        if (nav)
            nav->popUntilFirst();
    }
    void showLanding(Navigator*) override { calls << QStringLiteral("showLanding"); }
    void backRequested() override {}

    QStringList calls;

private:
    Navigator*& m_nav;
};

class OnboardingTest : public ShellTest
{
protected:
    OnboardingTest()
    {
        // The flags print as 0 or 1, so "signIn 0 1 over 1" means not full page, create mode, with
        // one route on the navigator.
        scope->appRoutes.signIn = [this](bool fullPage, bool createAccount) -> QWidget* {
            opened << QStringLiteral("signIn %1 %2 over %3").arg(fullPage).arg(createAccount).arg(nav->depth());
            return new QWidget;
        };
        start();
        // Set after start(), so the witness is the control in place when the tests run.
        scope->control = &witness;
    }

    // Gives an empty string for a page that does not exist, which lets a caller count the pages by
    // asking until nothing comes back.
    QString titleOf(const QString& dialog, int page) const
    {
        auto* label = part<QLabel>(QStringLiteral("%1.page.%2.title").arg(dialog).arg(page));
        return label ? label->text() : QString();
    }
    // Lists the visible buttons by the part of their name after the first dot, so "tour.next"
    // becomes "next". The dialog must be open, as the row is used without a check.
    QStringList buttons(const QString& dialog) const
    {
        QStringList names;
        QWidget* row = part(dialog + QStringLiteral(".buttons"));
        for (QWidget* b : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (b->isVisible())
                names << b->objectName().section(QLatin1Char('.'), 1);
        // Sorted by name, so the expected lists are alphabetical and say nothing about the order
        // on screen.
        names.sort();
        return names;
    }
    // Clicks the middle of a named widget. If it is missing, the assertion ends only this helper
    // and the test runs on.
    void click(const QString& name)
    {
        QWidget* target = part(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        // Lets the layout finish first, so the centre is taken from the final size.
        settle();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settle();
    }
    bool dialogOpen(const QString& routeName) const { return nav->top()->name() == routeName; }

    WitnessShell witness{nav};
};

} // namespace

TEST_F(OnboardingTest, TheTourOffersAnAccountOnlyToSomeoneSignedOut)
{
    // Signed out, the tour has a fourth page that offers the account; signed in, it ends after
    // three with a single button.
    const struct {
        const char* status;
        std::function<void(ManualAuthController&)> set;
        QStringList titles;
        QStringList lastButtons;
    } cases[] = {
        {"signed out", [](ManualAuthController& a) { a.signOut(); },
            {"Songs — write it", "Studio — record it", "Gigs — perform it", "Never lose a song"},
            {"createAccount", "maybeLater"}},
        {"signed in", [](ManualAuthController& a) { a.signIn(std::make_shared<CountingUser>()); },
            {"Songs — write it", "Studio — record it", "Gigs — perform it"}, {"getStarted"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        c.set(scope->auth);
        QCoro::Task<> tour = showOnboardingTour(shell, *scope, scope->auth);
        settle();
        QStringList titles;
        for (int i = 0; !titleOf(QStringLiteral("tour"), i).isEmpty(); ++i)
            titles << titleOf(QStringLiteral("tour"), i);
        EXPECT_EQ(titles, c.titles);
        // Next is pressed on every page but the last: three times for four titles, twice for
        // three.
        for (int i = 0; i + 1 < c.titles.size(); ++i) {
            EXPECT_EQ(buttons(QStringLiteral("tour")), (QStringList{"next", "skip"})) << "page " << i;
            click(QStringLiteral("tour.next"));
        }
        EXPECT_EQ(buttons(QStringLiteral("tour")), c.lastButtons);
        // Takes the alphabetically last button, which is "maybeLater" or "getStarted". Both just
        // close the tour, while "createAccount" would go on to sign-in.
        click(QStringLiteral("tour.") + c.lastButtons.last());
        EXPECT_EQ(nav->depth(), 1) << "the last button closes the tour";
        await(std::move(tour));
        nav->popUntilFirst();
    }
}

TEST_F(OnboardingTest, SkipClosesTheTourAndAClickOutsideDoesNot)
{
    scope->auth.signOut();
    QCoro::Task<> tour = showOnboardingTour(shell, *scope, scope->auth);
    settle();
    // Tries the corner twice, once on the window and once on the route's own widget around the
    // dialog, so that neither path closes the tour.
    QTest::mouseClick(nav->top()->content()->window(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(nav->findChild<QWidget*>(QStringLiteral("route.onboardingTour")), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_TRUE(dialogOpen(QStringLiteral("onboardingTour")));
    click(QStringLiteral("tour.skip"));
    EXPECT_EQ(nav->depth(), 1);
    await(std::move(tour));
}

TEST_F(OnboardingTest, CreateAccountClosesTheTourThenOpensSignInInCreateMode)
{
    scope->auth.signOut();
    QCoro::Task<> tour = showOnboardingTour(shell, *scope, scope->auth);
    settle();
    // Signed out there are four pages, so three presses reach the one with the account button.
    for (int i = 0; i < 3; ++i)
        click(QStringLiteral("tour.next"));
    click(QStringLiteral("tour.createAccount"));
    await(std::move(tour));
    // The stub saw one route, so the tour was already off the navigator when sign-in was asked
    // for. The second route is the sign-in page itself.
    EXPECT_EQ(opened.filter(QStringLiteral("signIn")), QStringList{"signIn 0 1 over 1"});
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(nav->top()->name(), QStringLiteral("signIn"));
}

TEST_F(OnboardingTest, TheDialogHeightFollowsTheTextScaleWithinTheWindow)
{
    // The height is 460 times the scale, but at most the window height less 48. So 1.5 gives 690,
    // cut to 672 in a window of 720 and just fitting in 738; a window of 300 leaves 252. A scale
    // below 1 does not shrink it: 0.8 still gives 460.
    const struct {
        double scale;
        int windowHeight;
        int height;
    } cases[] = {{1.0, 720, 460}, {1.5, 720, 672}, {1.5, 738, 690}, {1.5, 900, 690}, {0.8, 720, 460}, {1.0, 300, 252}};
    for (const auto& c : cases) {
        setTextScaleFactor(c.scale);
        window.resize(1280, c.windowHeight);
        settle();
        QCoro::Task<> tour = showOnboardingTour(shell, *scope, scope->auth);
        settle();
        QWidget* dialog = part(QStringLiteral("tour"));
        EXPECT_EQ(dialog->height(), c.height) << c.scale << " in " << c.windowHeight;
        EXPECT_LE(dialog->width(), 420);
        click(QStringLiteral("tour.skip"));
        await(std::move(tour));
    }
}

TEST_F(OnboardingTest, VersionsCompareByTheirFirstThreeNumbers)
{
    // Parts compare as numbers, so 1.0.10 is newer than 1.0.9. Missing or unreadable parts count
    // as 0, which makes "1.2" equal to "1.2.0" and "x.y" equal to "0.0.0", and a fourth part is
    // ignored.
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.0.9", "1.0.10", -1}, {"1.2", "1.2.0", 0}, {"1.2.3", "1.2.2", 1}, {"2.0", "1.9.9", 1},
        {"x.y", "0.0.0", 0}, {"1.2.3.9", "1.2.3", 0}, {"", "0", 0}, {"1.10", "1.9", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cmpVersion(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.order) << c.a << " vs " << c.b;
}

TEST_F(OnboardingTest, CardsSinceASeenVersionAreTakenFairlyAcrossReleases)
{
    // A fixed count, so adding a release means changing it here.
    EXPECT_EQ(whatsNewReleases().size(), 25);
    // The card about the stage pacing itself shows the mixing. It comes second after 1.1.2, sixth
    // after 1.0.36, where four cards from older releases go ahead of it, and it drops out when no
    // version was seen. The longest list has six cards. A seen version equal to or above the
    // current one gives none, and neither does 1.2.2.
    const struct {
        std::optional<QString> seen;
        QStringList titles;
    } cases[] = {
        {QStringLiteral("1.1.2"),
            {"Editing a loop now edits the loop", "The stage can pace itself", "Recording sounds right"}},
        {QStringLiteral("1.0.36"),
            {"Editing a loop now edits the loop", "Takes behave in the Studio", "A new home for everything",
                "A quieter Melvarra", "A take can’t be lost any more", "The stage can pace itself"}},
        {std::nullopt,
            {"Editing a loop now edits the loop", "Takes behave in the Studio", "A new home for everything",
                "A quieter Melvarra", "A take can’t be lost any more", "Your songs are safer than ever"}},
        {QStringLiteral("1.2.3"), {}},
        {QStringLiteral("2.0"), {}},
        {QStringLiteral("1.2.2"), {}},
    };
    for (const auto& c : cases) {
        QStringList titles;
        for (const WhatsNewCard& card : cardsSince(c.seen))
            titles << card.title;
        EXPECT_EQ(titles, c.titles) << c.seen.value_or(QStringLiteral("(none)")).toStdString();
    }
}

TEST_F(OnboardingTest, TheSeenVersionIsStoredBeforeTheCardsShowAndOnlyWhenItChanges)
{
    // No stored version counts as something new to show, while the current one and a newer one
    // stay quiet.
    const struct {
        std::optional<QString> seen;
        bool shows;
    } cases[] = {
        {QStringLiteral("1.1.2"), true},
        {std::nullopt, true},
        {QStringLiteral("1.2.3"), false},
        {QStringLiteral("2.0"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seen.value_or(QStringLiteral("(none)")).toStdString());
        if (c.seen)
            await(scope->prefs.setString(QStringLiteral("whatsnew.seen"), *c.seen));
        else
            await(scope->prefs.remove(QStringLiteral("whatsnew.seen")));
        // Runs as far as the open dialog, or to its end when there is nothing to show. Either way
        // the stored version must then be 1.2.3, even where 2.0 stood before.
        QCoro::Task<> shown = maybeShowWhatsNew(shell, *scope);
        settle();
        EXPECT_EQ(dialogOpen(QStringLiteral("whatsNewDialog")), c.shows);
        // Already stored while the cards show.
        EXPECT_EQ(scope->prefs.getString(QStringLiteral("whatsnew.seen")), QStringLiteral("1.2.3"));
        if (c.shows) {
            // A click outside closes it.
            QTest::mouseClick(nav->findChild<QWidget*>(QStringLiteral("route.whatsNewDialog")), Qt::LeftButton, {},
                QPoint(5, 5));
            settle();
            EXPECT_EQ(nav->depth(), 1);
        }
        // Comes after the click that closes the dialog, since the task ends only with it.
        await(std::move(shown));
    }
}

TEST_F(OnboardingTest, TheCurrentVersionWithoutCardsShowsTheHeaderAndTwoWaysOut)
{
    // With only the header to show there is no further page, so "next" closes the dialog just as
    // "skip" does. Each way gets a fresh dialog.
    for (const char* way : {"whatsNew.skip", "whatsNew.next"}) {
        QCoro::Task<> shown = showWhatsNewDialog(shell, *scope);
        settle();
        EXPECT_TRUE(part(QStringLiteral("whatsNew.header"))->isVisible());
        EXPECT_EQ(buttons(QStringLiteral("whatsNew")), (QStringList{"next", "skip"}));
        click(QString::fromUtf8(way));
        EXPECT_EQ(nav->depth(), 1) << way;
        await(std::move(shown));
    }
}

TEST_F(OnboardingTest, ACardActionClosesTheDialogBeforeItGoes)
{
    // After 1.1.2 there are three cards, so one press of "next" leads to the second, whose button
    // reads "Open Gigs".
    await(scope->prefs.setString(QStringLiteral("whatsnew.seen"), QStringLiteral("1.1.2")));
    QCoro::Task<> shown = maybeShowWhatsNew(shell, *scope);
    settle();
    EXPECT_EQ(buttons(QStringLiteral("whatsNew")), (QStringList{"action", "next", "skip"}));
    click(QStringLiteral("whatsNew.next"));
    EXPECT_EQ(part<QAbstractButton>(QStringLiteral("whatsNew.action"))->text(), QStringLiteral("Open Gigs"));
    click(QStringLiteral("whatsNew.action"));
    await(std::move(shown));
    // Depth 1 proves that the dialog was gone before the shell was asked to switch. The full list
    // is compared, so there was exactly one call.
    EXPECT_EQ(witness.calls, QStringList{"switchTo 2 depth 1"});

    // The last card has no Skip, and "Got it" closes.
    QCoro::Task<> again = showWhatsNewDialog(shell, *scope);
    settle();
    click(QStringLiteral("whatsNew.skip"));
    await(std::move(again));
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(OnboardingTest, AToolActionWhoseToolIsMissingDoesNothing)
{
    // The fake has no tool with this id yet, so the action must end quietly, without opening
    // anything.
    runWhatsNewAction(WhatsNewAction::loopLab, nav, *scope);
    settle();
    EXPECT_TRUE(scope->tools.opened.isEmpty());
    // Once the id is known the same call opens the tool, so the lookup is made on each call and
    // not remembered from the first.
    scope->tools.tools.append({QStringLiteral("loopLab"), QStringLiteral("Loop Lab")});
    runWhatsNewAction(WhatsNewAction::loopLab, nav, *scope);
    settle();
    EXPECT_EQ(scope->tools.opened, QStringList{"loopLab"});
}
