/*
 * Shows snack bars through the fixture's host and checks how each one ends: replaced, dismissed,
 * timed out or closed by its action. A SnackBarHandle answers for its bar even after the widget
 * has gone, so the tests read the reason from the handle and the text and button from the host's
 * current bar. Time passes on the manual clock alone, which lets them check the last millisecond
 * before a bar closes. The undo tests run the same checks on showUndoSnackBar, whose offers last 5
 * s.
 */
#include "ui_fixture.h"

#include "kit/ui/navigator.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/undo_snack_bar.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace {

class SnackBarTest : public UiTest
{
protected:
    // Null when no bar shows or the bar has no action, so a test asserts on it before reading the
    // button.
    QAbstractButton* action() const
    {
        QWidget* bar = snackBars->currentBar();
        return bar ? bar->findChild<QAbstractButton*>(QStringLiteral("snackBar.action")) : nullptr;
    }
    QString shownText() const
    {
        QWidget* bar = snackBars->currentBar();
        auto* label = bar ? bar->findChild<QLabel*>(QStringLiteral("snackBar.text")) : nullptr;
        return label ? label->text() : QString();
    }
    // Live bars on the layer (closed ones are gone once their exit has played).
    int barsOnScreen() const
    {
        // A closed bar is removed by deferred deletion, so without this the replaced bar could
        // still be counted.
        settle();
        int n = 0;
        for (QWidget* w : window.findChildren<QWidget*>(QStringLiteral("snackBar")))
            n += w->isVisible() ? 1 : 0;
        return n;
    }
};

TEST_F(SnackBarTest, ANewBarReplacesTheOneShowing)
{
    SnackBarHandle first = snackBars->show(QStringLiteral("First"));
    SnackBarHandle second = snackBars->show(QStringLiteral("Second"));
    // No events have been processed yet: the replacement has to close the first bar within the
    // second show call.
    EXPECT_EQ(first.closedReason(), SnackBarClosedReason::replaced);
    EXPECT_FALSE(second.isClosed());
    EXPECT_EQ(shownText(), QStringLiteral("Second"));
    EXPECT_EQ(barsOnScreen(), 1);

    snackBars->hideCurrent();
    EXPECT_EQ(second.closedReason(), SnackBarClosedReason::dismissed);
    EXPECT_EQ(snackBars->currentBar(), nullptr);
    EXPECT_EQ(barsOnScreen(), 0);
}

TEST_F(SnackBarTest, DurationsRunOnTheClock)
{
    struct Case {
        const char* name;
        qint64 duration;
        qint64 openUntil; // still open after this many ms; closes 1 ms later unless untilClosed
    };
    // Each round has to end with its bar closed, as the next round expects no timers but its own.
    // For the default, 3999 + 1 reaches 4000 ms exactly.
    for (const Case& c : {Case{"default 4 s", SnackBarHost::defaultDurationMs, 3999}, Case{"2 s", 2000, 1999},
             Case{"until closed", SnackBarHost::untilClosed, 600000}}) {
        SCOPED_TRACE(c.name);
        SnackBarHandle bar = snackBars->show(QStringLiteral("Hi"), std::nullopt, c.duration);
        clock.advance(c.openUntil);
        EXPECT_FALSE(bar.isClosed());
        clock.advance(1);
        if (c.duration == SnackBarHost::untilClosed) {
            EXPECT_FALSE(bar.isClosed());
            // This bar has no time limit, so it is closed by hand before the timer count below.
            bar.close();
        } else {
            EXPECT_EQ(bar.closedReason(), SnackBarClosedReason::timedOut);
        }
        EXPECT_EQ(clock.pendingTimers(), 0) << "a closed bar leaves no timer behind";
    }
}

TEST_F(SnackBarTest, TheActionRunsOnceAndClosesTheBar)
{
    int pressed = 0;
    std::optional<SnackBarClosedReason> reported;
    SnackBarHandle bar = snackBars->show(QStringLiteral("Saved"), SnackBarAction{QStringLiteral("Open"), [&] { ++pressed; }});
    bar.onClosed([&](SnackBarClosedReason r) { reported = r; });
    QAbstractButton* button = action();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Open"));
    // The first click closes the bar and may delete the button. The second click is sent if the
    // button is still there, to show that a closing bar does not run its action again.
    QPointer<QAbstractButton> guard(button);
    QTest::mouseClick(button, Qt::LeftButton);
    if (guard)
        QTest::mouseClick(guard, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(reported, SnackBarClosedReason::action);
    EXPECT_EQ(bar.closedReason(), SnackBarClosedReason::action);
}

TEST_F(SnackBarTest, AnActionThatShowsABarKeepsItsOwnReason)
{
    SnackBarHandle restored;
    // Showing a bar from inside the action would normally mark the old one as replaced. The old
    // bar must keep the reason action, whichever way the callback and the closing are ordered.
    SnackBarHandle bar = snackBars->show(QStringLiteral("Deleted"), SnackBarAction{QStringLiteral("Undo"), [&] {
        restored = snackBars->show(QStringLiteral("Restored"));
    }});
    QTest::mouseClick(action(), Qt::LeftButton);
    EXPECT_EQ(bar.closedReason(), SnackBarClosedReason::action);
    EXPECT_FALSE(restored.isClosed());
    EXPECT_EQ(shownText(), QStringLiteral("Restored"));
}

TEST_F(SnackBarTest, TheBarFloatsInsetAndTheRestOfTheAreaPassesInputThrough)
{
    snackBars->show(QStringLiteral("Hello"));
    QWidget* bar = snackBars->currentBar();
    ASSERT_NE(bar, nullptr);
    // QRect::right() and bottom() name the last pixel inside, hence the -1 below: in a window 800
    // wide the bar spans 16 to 783, and 799 - 783 is 16.
    const QRect g(bar->mapTo(&window, QPoint(0, 0)), bar->size());
    EXPECT_EQ(g.left(), 16);
    EXPECT_EQ(window.width() - 1 - g.right(), 16);
    EXPECT_EQ(window.height() - 1 - g.bottom(), 16);
    EXPECT_GE(g.height(), 48);
    // childAt answers the deepest widget, which may be the bar's text and not the bar itself.
    EXPECT_TRUE(bar->isAncestorOf(window.childAt(g.center())) || window.childAt(g.center()) == bar);
    QWidget* above = window.childAt(QPoint(400, 100));
    EXPECT_TRUE(above == nullptr || firstPage == above || navigator->isAncestorOf(above))
        << "the layer must not catch input away from its bar";

    window.resize(500, 400);
    settle();
    EXPECT_EQ(bar->width(), 500 - 32) << "the bar follows its area";
}

TEST_F(SnackBarTest, TheNearestHostIsFoundFromAPage)
{
    // The host is created on the window beside the navigator, not around the page, so the lookup
    // has to find a host that is no parent of the page.
    QWidget* page = pushPage(QStringLiteral("a"));
    auto* inner = new QWidget(page);
    EXPECT_EQ(SnackBarHost::of(inner), snackBars);
    QWidget lonely;
    EXPECT_EQ(SnackBarHost::of(&lonely), nullptr);
}

// Adds nothing of its own; it groups the undo tests under their own suite name.
class UndoSnackBarTest : public SnackBarTest
{
};

TEST_F(UndoSnackBarTest, ASecondOfferReplacesTheFirstAtOnceAndOutlivesTheFirstsTimer)
{
    int firstUndos = 0, secondUndos = 0;
    SnackBarHandle first = showUndoSnackBar(firstPage, QStringLiteral("Song deleted"), [&] { ++firstUndos; });
    // The first offer would end at 5000 ms and the second, made at 2000, at 7000. The steps below
    // stop at 5000, 6999 and 7000.
    clock.advance(2000);
    SnackBarHandle second = showUndoSnackBar(firstPage, QStringLiteral("Album deleted"), [&] { ++secondUndos; });
    EXPECT_TRUE(first.isClosed()) << "replaced at once";
    EXPECT_FALSE(second.isClosed());
    EXPECT_EQ(shownText(), QStringLiteral("Album deleted"));

    clock.advance(3000); // the first offer's 5 s are up: it finds its bar closed
    EXPECT_FALSE(second.isClosed());
    clock.advance(1999);
    EXPECT_FALSE(second.isClosed());
    clock.advance(1);
    EXPECT_TRUE(second.isClosed());
    // Neither being replaced nor timing out may count as an undo.
    EXPECT_EQ(firstUndos + secondUndos, 0);
}

TEST_F(UndoSnackBarTest, UndoAtFourSecondsCallsOnceAndAnUntouchedOfferClosesAtFive)
{
    struct Case {
        const char* name;
        bool pressAtFour;
        int undos;
        SnackBarClosedReason reason;
    };
    for (const Case& c : {Case{"pressed", true, 1, SnackBarClosedReason::action},
             Case{"untouched", false, 0, SnackBarClosedReason::timedOut}}) {
        SCOPED_TRACE(c.name);
        int undos = 0;
        // With no widget to search from, the host is passed explicitly as the last argument.
        SnackBarHandle bar = showUndoSnackBar(nullptr, QStringLiteral("Take removed"), [&] { ++undos; }, snackBars);
        ASSERT_NE(action(), nullptr);
        EXPECT_EQ(action()->text(), QStringLiteral("Undo"));
        clock.advance(4000);
        EXPECT_FALSE(bar.isClosed());
        if (c.pressAtFour)
            QTest::mouseClick(action(), Qt::LeftButton);
        clock.advance(1000);
        EXPECT_EQ(undos, c.undos);
        EXPECT_EQ(bar.closedReason(), c.reason);
        // A long wait afterwards shows that no timer left over from the offer calls undo late.
        clock.advance(60000);
        EXPECT_EQ(undos, c.undos);
    }
}

TEST_F(UndoSnackBarTest, WithoutAHostNothingShows)
{
    QWidget lonely;
    SnackBarHandle bar = showUndoSnackBar(&lonely, QStringLiteral("x"), [] {});
    // The caller still gets a handle it can use, already closed, and no timer is started.
    EXPECT_TRUE(bar.isClosed());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

} // namespace
