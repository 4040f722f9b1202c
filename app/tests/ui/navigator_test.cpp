/*
 * Drives a navigator through pushes, pops, replacements and removals, and compares its route list,
 * its visible frames, its signals and the answers its pushes give. Tests that loop over a table
 * reuse one navigator, so a pass has to bring the stack back to the first route. Under FullMotion
 * a page given as a builder function is built in later event-loop turns, and the tests for that
 * run the events step by step. The rest covers focus, dismissing gestures, placement, finding the
 * nearest navigator, the root overlay and the heights of bottom sheets.
 */
#include "ui_fixture.h"

#include "kit/ui/bottom_sheet.h"
#include "kit/ui/navigator.h"
#include "kit/ui/root_overlay.h"
#include "support/await.h"
#include "support/full_motion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <functional>

namespace {

// Follows a navigator's signals as the root application's route sentry does, to show that the
// signals carry what such an observer needs.
class Sentry
{
public:
    // Copies the routes already on the stack, since the signals tell only of later changes, and
    // from then on keeps the copy current from the four signals alone. A signal that is missing or
    // carries the wrong route leaves the copy different from the navigator's own list.
    explicit Sentry(Navigator* navigator)
    {
        for (Route* r : navigator->routes())
            m_routes.append(r);
        QObject::connect(navigator, &Navigator::pushed, &m_context, [this](Route* r, Route*) { m_routes.append(r); });
        QObject::connect(navigator, &Navigator::popped, &m_context, [this](Route* r, Route*) { m_routes.removeOne(r); });
        QObject::connect(navigator, &Navigator::removed, &m_context, [this](Route* r, Route*) { m_routes.removeOne(r); });
        QObject::connect(navigator, &Navigator::replaced, &m_context, [this](Route* newRoute, Route* oldRoute) {
            // The new route takes the old one's position: with first, a, b, replacing a by c gives
            // first, c, b.
            const qsizetype i = m_routes.indexOf(oldRoute);
            if (i >= 0)
                m_routes[i] = newRoute;
        });
    }
    QStringList names() const
    {
        QStringList out;
        for (Route* r : m_routes)
            out << r->name();
        return out;
    }
    // True when the top route is a page and at least one more page lies on the stack. A lone first
    // page gives false because pages is 1, and a dialog on top gives false however many pages lie
    // under it.
    bool poppablePageOnTop() const
    {
        int pages = 0;
        for (Route* r : m_routes)
            pages += r->isPage() ? 1 : 0;
        return !m_routes.isEmpty() && m_routes.last()->isPage() && pages > 1;
    }

private:
    QObject m_context; // the connections end with the sentry
    // Bottom first, in the order of the navigator's routes().
    QList<Route*> m_routes;
};

// Content that would like to be hint big.
class Content final : public QWidget
{
public:
    Content(const QString& name, QSize hint) : m_hint(hint) { setObjectName(name); }
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

QWidget* makeContent(const QString& name, QSize hint = QSize(200, 120)) { return new Content(name, hint); }

// The name goes to both the content widget and the route, so a test can look for either by it.
Route* page(const QString& name) { return new Route(RouteKind::page, makeContent(name), name); }
Route* modal(RouteKind kind, const QString& name) { return new Route(kind, makeContent(name), name); }

class NavigatorTest : public UiTest
{
protected:
    QStringList names() const
    {
        QStringList out;
        for (Route* r : navigator->routes())
            out << r->name();
        return out;
    }
    // The routes whose frames show, bottom first.
    QStringList visibleFrames() const
    {
        QStringList out;
        // Looks at direct children only, so the frames of a navigator nested in a page are not
        // counted. Qt keeps siblings in stacking order, which makes the result bottom first.
        // mid(6) cuts off the prefix: "route.menu" gives "menu".
        for (QWidget* w : navigator->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->objectName().startsWith(QStringLiteral("route.")) && w->isVisible())
                out << w->objectName().mid(6);
        return out;
    }
    Route* named(const QString& name) const
    {
        for (Route* r : navigator->routes())
            if (r->name() == name)
                return r;
        return nullptr;
    }
};

// A sequence of operations and the state it must leave. act starts on a stack that holds only
// "first", and both lists are written bottom first.
struct StackCase {
    const char* name;
    std::function<void(Navigator&)> act;
    QStringList routes;
    QStringList visible;
    bool poppablePageOnTop;
};

TEST_F(NavigatorTest, OperationsLeaveTheRoutesVisibilityAndSignalsAsExpected)
{
    // A page hides the routes below it, while a dialog or a sheet leaves them showing. So the
    // visible list starts at the topmost page: the routes first, a, d show a and d.
    const std::vector<StackCase> cases{
        {"push page", [](Navigator& n) { n.pushRoute(page("a")); }, {"first", "a"}, {"a"}, true},
        {"push dialog over a page",
            [](Navigator& n) {
                n.pushRoute(page("a"));
                n.pushRoute(modal(RouteKind::dialog, "d"));
            },
            {"first", "a", "d"}, {"a", "d"}, false},
        {"sheet over a dialog over the first page",
            [](Navigator& n) {
                n.pushRoute(modal(RouteKind::dialog, "d"));
                n.pushRoute(modal(RouteKind::sheet, "s"));
            },
            {"first", "d", "s"}, {"first", "d", "s"}, false},
        {"pop",
            [](Navigator& n) {
                n.pushRoute(page("a"));
                EXPECT_TRUE(n.pop());
            },
            {"first"}, {"first"}, false},
        {"pop refuses the only route", [](Navigator& n) { EXPECT_FALSE(n.pop()); }, {"first"}, {"first"}, false},
        {"pop a dialog shows the page again",
            [](Navigator& n) {
                n.pushRoute(page("a"));
                n.pushRoute(modal(RouteKind::dialog, "d"));
                n.pop();
            },
            {"first", "a"}, {"a"}, true},
        {"replace the top page",
            [](Navigator& n) {
                Route* a = n.pushRoute(page("a"));
                n.replace(a, page("b"));
            },
            {"first", "b"}, {"b"}, true},
        {"replace a page below keeps it below",
            [](Navigator& n) {
                Route* a = n.pushRoute(page("a"));
                n.pushRoute(page("b"));
                n.replace(a, page("c"));
            },
            {"first", "c", "b"}, {"b"}, true},
        {"remove the page below",
            [](Navigator& n) {
                Route* a = n.pushRoute(page("a"));
                n.pushRoute(page("b"));
                n.removeRoute(a);
            },
            {"first", "b"}, {"b"}, true},
        {"remove the top page",
            [](Navigator& n) {
                n.pushRoute(page("a"));
                Route* b = n.pushRoute(page("b"));
                n.removeRoute(b);
            },
            {"first", "a"}, {"a"}, true},
        {"a guard refuses maybePop",
            [](Navigator& n) {
                Route* a = n.pushRoute(page("a"));
                a->setPopGuard([] { return false; });
                // True means that the request was dealt with, not that a route went: the guard
                // said no and the page stays. The result is false when only an unguarded first
                // route is left.
                EXPECT_TRUE(n.maybePop()) << "a refusal is handled";
            },
            {"first", "a"}, {"a"}, true},
        {"maybePop pops an unguarded page",
            [](Navigator& n) {
                n.pushRoute(page("a"));
                EXPECT_TRUE(n.maybePop());
            },
            {"first"}, {"first"}, false},
        {"maybePop never pops the first route",
            [](Navigator& n) { EXPECT_FALSE(n.maybePop()); }, {"first"}, {"first"}, false},
        {"pushAndRemoveUntil the first",
            [](Navigator& n) {
                n.pushRoute(page("a"));
                n.pushRoute(modal(RouteKind::dialog, "d"));
                // The predicate names the route to stop at, which stays. Here d and a go, first is
                // kept and c lands on it.
                n.pushRouteAndRemoveUntil(page("c"), [&n](const Route* r) { return n.isFirst(r); });
            },
            {"first", "c"}, {"c"}, true},
        {"pushAndRemoveUntil nothing clears the stack",
            [](Navigator& n) {
                n.pushRoute(page("a"));
                // The predicate accepts no route, so even the first one goes and c becomes the
                // bottom of the stack.
                n.pushRouteAndRemoveUntil(page("c"), [](const Route*) { return false; });
            },
            {"c"}, {"c"}, false},
        {"popUntilFirst over pages and a dialog",
            [](Navigator& n) {
                n.pushRoute(page("a"));
                n.pushRoute(page("b"));
                n.pushRoute(modal(RouteKind::dialog, "d"));
                n.popUntilFirst();
            },
            {"first"}, {"first"}, false},
    };
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stack holding only the first page.
        navigator->popUntilFirst();
        Route* first = navigator->routes().front();
        // After the case that clears the stack the bottom route is "c", and popUntilFirst() cannot
        // bring "first" back. The stack is then made anew, and front() is read again because the
        // old pointer names a route that was removed.
        if (first->name() != QLatin1String("first")) {
            navigator->pushRouteAndRemoveUntil(page("first"), [](const Route*) { return false; });
            first = navigator->routes().front();
        }
        first->setPopGuard({});
        settle();
        // Made after the reset has settled, so it starts from the bare stack and hears only the
        // signals that act causes.
        Sentry sentry(navigator);
        c.act(*navigator);
        settle();
        EXPECT_EQ(names(), c.routes);
        EXPECT_EQ(sentry.names(), c.routes) << "the signals disagree with the stack";
        EXPECT_EQ(visibleFrames(), c.visible);
        EXPECT_EQ(sentry.poppablePageOnTop(), c.poppablePageOnTop);
    }
}

TEST_F(NavigatorTest, TheFirstRoutesGuardTurnsBackIntoItsOwnStep)
{
    int backSteps = 0;
    bool landing = false;
    // The guard is asked even though its route is the only one. On the first call it counts a step
    // and refuses, so maybePop() reports the request as handled. On the second it agrees, but the
    // last route is never popped, so the answer is false and the depth stays 1.
    navigator->routes().front()->setPopGuard([&]() {
        if (landing)
            return true;
        ++backSteps; // the shell shows its landing instead
        landing = true;
        return false;
    });
    EXPECT_TRUE(navigator->maybePop());
    EXPECT_EQ(backSteps, 1);
    EXPECT_FALSE(navigator->maybePop()) << "with the landing shown there is nothing to pop";
    EXPECT_EQ(navigator->depth(), 1);
}

// One way for a pushed route to leave and what its push() must then answer. An invalid expected
// value stands for leaving without an answer.
struct ResultCase {
    const char* name;
    std::function<void(Navigator&, Route*)> leave;
    QVariant expected;
};

TEST_F(NavigatorTest, APushAnswersWhatItsRouteLeftWith)
{
    // pop(), maybePop() and closeRoute() carry a value to the one who pushed. Being removed,
    // replaced or cleared away with others gives an invalid QVariant.
    const std::vector<ResultCase> cases{
        {"pop with a value", [](Navigator& n, Route*) { n.pop(42); }, 42},
        {"maybePop with a value", [](Navigator& n, Route*) { n.maybePop(QStringLiteral("x")); }, QStringLiteral("x")},
        {"closeRoute", [](Navigator& n, Route* r) { n.closeRoute(r, true); }, true},
        {"removed", [](Navigator& n, Route* r) { n.removeRoute(r); }, QVariant()},
        {"replaced", [](Navigator& n, Route* r) { n.replace(r, page("other")); }, QVariant()},
        {"popUntilFirst", [](Navigator& n, Route*) { n.popUntilFirst(); }, QVariant()},
        {"removed below a new page",
            [](Navigator& n, Route*) { n.pushRouteAndRemoveUntil(page("b"), [&n](const Route* r) { return n.isFirst(r); }); },
            QVariant()},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        navigator->popUntilFirst();
        Route* route = page("a");
        // The task is held while the route leaves and is awaited only afterwards, so the answer
        // must still be there when it is asked for.
        QCoro::Task<QVariant> pushed = navigator->push(route);
        c.leave(*navigator, route);
        const QVariant result = await(std::move(pushed));
        EXPECT_EQ(result, c.expected);
        // Checked as well as equality, because no answer at all is something other than an answer
        // of false or 0.
        EXPECT_EQ(result.isValid(), c.expected.isValid());
    }
}

TEST_F(NavigatorTest, ALeftRouteIsNoLongerShownAndItsContentGoes)
{
    QWidget* content = makeContent(QStringLiteral("a"));
    auto* child = new QLineEdit(content);
    // A QPointer turns null when its widget is deleted, which lets the test see the deletion
    // without touching freed memory.
    QPointer<QWidget> contentGuard(content), childGuard(child);
    Route* route = navigator->pushRoute(new Route(RouteKind::page, content, QStringLiteral("a")));
    // The lookup works from a widget nested inside the content, not only from the content itself.
    EXPECT_EQ(Route::of(child), route);
    EXPECT_TRUE(isStillShown(childGuard));
    EXPECT_TRUE(navigator->isFirst(firstPage));
    EXPECT_FALSE(navigator->isFirst(child));

    navigator->pop();
    // No events run between pop() and this check: the route must count as left at once, even if
    // its widgets are deleted only later.
    EXPECT_FALSE(isStillShown(childGuard)) << "an await resuming now must not act for the page";
    settle();
    EXPECT_TRUE(contentGuard.isNull());
    EXPECT_TRUE(childGuard.isNull());
    EXPECT_TRUE(isStillShown(QPointer<QWidget>(firstPage)));
    // A pointer already cleared counts as not shown, so a caller that resumes after an await needs
    // no null check of its own.
    EXPECT_FALSE(isStillShown(QPointer<QWidget>()));
}

// Counts the times the style is applied to it anew.
class StyleCounter final : public QWidget
{
public:
    using QWidget::QWidget;
    int restyles = 0;

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++restyles;
        QWidget::changeEvent(event);
    }
};

// Under the app's style sheet a tree that changes parent is styled anew, every widget of it: a
// page made in the frame it shows in is styled once.
TEST_F(NavigatorTest, APageMadeInItsFrameIsNotStyledAgainWhenItShows)
{
    // The page is made with the given parent and its leaf with the page as parent, so nothing
    // inside it changes parent. Only a move of the whole page can restyle the leaf, which is
    // handed out through the reference.
    auto makePage = [](QWidget* parent, StyleCounter*& leaf) {
        auto* page = new QWidget(parent);
        auto* column = new QVBoxLayout(page);
        leaf = new StyleCounter(page);
        column->addWidget(leaf);
        return page;
    };
    StyleCounter* moved = nullptr;
    // Made without a parent, so the push has to move it into its frame.
    navigator->pushRoute(new Route(RouteKind::page, makePage(nullptr, moved), QStringLiteral("moved")));
    settle();
    StyleCounter* made = nullptr;
    QWidget* madeUnder = nullptr;
    auto* route = new Route(RouteKind::page, nullptr, QStringLiteral("made"));
    // The route has no content yet. The navigator calls the function with the frame to build in
    // and takes the returned widget as the content.
    navigator->pushRoute(route, [&](QWidget* frame) {
        madeUnder = frame;
        return makePage(frame, made);
    });
    settle();

    ASSERT_TRUE(made && made->isVisible());
    // Two steps up from the leaf: first the page, then the frame that was passed to the builder.
    EXPECT_EQ(made->parentWidget()->parentWidget(), madeUnder);
    EXPECT_EQ(route->content(), made->parentWidget());
    EXPECT_EQ(Route::of(made), navigator->top());
    // The counterpart to the zero below: if this page were not restyled either, zero would say
    // nothing about building in the frame.
    EXPECT_GT(moved->restyles, 0) << "a page moved into its frame is styled again";
    EXPECT_EQ(made->restyles, 0);
}

// The click that opens a page must not also build, lay out and show it: with a fade, the push
// returns with the old look held over the navigator, and the page is built and shown in later
// turns, before anything else changes the stack.
TEST_F(NavigatorTest, APageThatFadesInIsBuiltAndShownAfterThePushReturns)
{
    FullMotion motion;
    settle();
    int builds = 0;
    // A widget of the page that notes whether the page showed when it was first sized.
    struct Sized : QWidget {
        using QWidget::QWidget;
        int resizes = 0;
        bool shownWhenSized = false;
        void resizeEvent(QResizeEvent*) override
        {
            // Only the first resize is noted. Later ones can come once the page shows, and they
            // would overwrite the answer.
            if (resizes++ == 0)
                shownWhenSized = parentWidget()->isVisible();
        }
    };
    QPointer<Sized> sized;
    auto* route = new Route(RouteKind::page, nullptr, QStringLiteral("made"));
    navigator->pushRoute(route, [&builds, &sized](QWidget* frame) {
        ++builds;
        auto* content = new QWidget(frame);
        auto* layout = new QVBoxLayout(content);
        sized = new Sized(content);
        layout->addWidget(sized);
        return content;
    });
    // Directly after the push the stack and the screen disagree: the route is already on top, but
    // nothing is built and the first page's frame is the one that shows.
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(navigator->top(), route);
    EXPECT_EQ(visibleFrames(), QStringList{QStringLiteral("first")});
    auto* picture = navigator->findChild<QWidget*>(QStringLiteral("crossFade"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->testAttribute(Qt::WA_OpaquePaintEvent)) << "the old look shows whole meanwhile";

    // Built in a turn of its own and styled in a later one: what its widgets posted to be styled
    // when they were made does not run as soon as the building's turn ends.
    QElapsedTimer waited;
    waited.start();
    // Runs one round of events at a time and stops at the first that built the page, so that the
    // checks below still find it unstyled. The time limit keeps a page that is never built from
    // hanging the test.
    while (builds == 0 && waited.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QTest::qSleep(1);
    }
    ASSERT_EQ(builds, 1);
    // Delivers what the building left in the event queue. The page must still be unpolished after
    // that; Qt sets WA_WState_Polished once a widget has been styled.
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(route->content(), nullptr);
    EXPECT_FALSE(route->content()->testAttribute(Qt::WA_WState_Polished));

    // Waits for the frames to change over from "first" to "made", which is the turn that shows the
    // page.
    EXPECT_TRUE(QTest::qWaitFor([&] { return visibleFrames() == QStringList{QStringLiteral("made")}; }, 5000));
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(route->content()->testAttribute(Qt::WA_WState_Polished));
    EXPECT_TRUE(route->content()->isVisible());
    EXPECT_TRUE(frameOf(QStringLiteral("made"))->hasFocus());
    // Laid out in a turn before the one that shows it.
    ASSERT_NE(sized, nullptr);
    EXPECT_GT(sized->resizes, 0);
    EXPECT_FALSE(sized->shownWhenSized);
    EXPECT_GT(sized->width(), 0);
    // The fade may be over by now, so the picture is looked up again instead of using the earlier
    // pointer, which may name a deleted widget. A later place among the siblings means lying above
    // the earlier ones.
    if (picture = navigator->findChild<QWidget*>(QStringLiteral("crossFade"), Qt::FindDirectChildrenOnly); picture) {
        // Still fading: it lies over the page that came in.
        EXPECT_GT(navigator->children().indexOf(picture), navigator->children().indexOf(frameOf(QStringLiteral("made"))));
    }
}

// A popup has no scrim: its entrance repaints its content, not the whole page beneath it.
TEST_F(NavigatorTest, APopupsEntranceLeavesMostOfThePageBeneathUnpainted)
{
    FullMotion motion;
    struct Cell : QWidget {
        using QWidget::QWidget;
        int paints = 0;
        QSize sizeHint() const override { return {200, 120}; }
        void paintEvent(QPaintEvent*) override
        {
            ++paints;
            QPainter(this).fillRect(rect(), QColor(120, 120, 120));
        }
    };
    QList<Cell*> cells;
    // Sixteen cells in a grid of four by four cover the page, and each counts its own paints, so
    // it can be told which parts of the page were repainted.
    const QSize cell(firstPage->width() / 4, firstPage->height() / 4);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            auto* c = new Cell(firstPage);
            c->setGeometry(QRect(QPoint(column * cell.width(), row * cell.height()), cell));
            c->show();
            cells << c;
        }
    settle();
    auto* menu = new Cell;
    navigator->pushRoute(new Route(RouteKind::popup, menu, QStringLiteral("menu")));
    // Qt gathers repaints into an UpdateRequest posted to the window. Sending it by hand paints
    // now, which gets the menu's first paint done before the counts are taken.
    QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    QList<int> before;
    for (Cell* c : cells)
        before << c->paints;
    const int menuBefore = menu->paints;
    // The entrance, frame by frame, driven by hand.
    QVariantAnimation* entrance = nullptr;
    for (auto* animation : frameOf(QStringLiteral("menu"))->findChildren<QVariantAnimation*>())
        if (animation->state() == QAbstractAnimation::Running)
            entrance = animation;
    // Without a running animation the steps below would drive nothing and the counts would have no
    // meaning, so the test stops here.
    ASSERT_NE(entrance, nullptr);
    // Paused, so that the clock no longer moves it and each step below is exactly one frame.
    entrance->pause();
    for (int step = 1; step <= 10; ++step) {
        // The ten steps lie at 1/11 to 10/11 of the duration, so the animation never reaches its
        // end while it is measured. The name before :: is looked up among namespaces and types
        // only, so the local object called motion does not get in the way.
        entrance->setCurrentTime(motion::popupEnter * step / 11);
        QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    }
    const int frames = menu->paints - menuBefore;
    // Of the ten steps two may go by without a paint of the menu. With fewer paints than eight the
    // limit below would be too low to compare with.
    ASSERT_GE(frames, 8) << "each frame of the entrance painted the menu";
    // Away from the menu, the page is painted no more than a couple of times.
    const QRect menuArea(menu->mapTo(&window, QPoint(0, 0)), menu->size());
    // Positions are compared in window coordinates, since the cells and the menu have different
    // parents. Cells that touch the menu are left out, as they may well be repainted with it.
    int mostRepaints = 0;
    for (qsizetype i = 0; i < cells.size(); ++i)
        if (!QRect(cells[i]->mapTo(&window, QPoint(0, 0)), cells[i]->size()).intersects(menuArea))
            mostRepaints = std::max(mostRepaints, cells[i]->paints - before[i]);
    // With ten frames the limit is 5, so a cell away from the menu may be painted 4 times at most.
    // Repainting the whole page in each frame would give 10.
    EXPECT_LT(mostRepaints, frames / 2);
}

// A change made while a pushed page still waits to be built. act also gets the waiting route, for
// the changes aimed at that very route.
struct WaitingCase {
    const char* name;
    std::function<void(Navigator&, Route* waiting)> act;
    QStringList routes;
    QStringList visible;
};

// Whatever changes the stack before the waiting page showed finds it built and shown first, as
// if it had been shown at once.
TEST_F(NavigatorTest, AChangeBeforeTheWaitingPageShowedFindsItShown)
{
    const std::vector<WaitingCase> cases{
        {"pop", [](Navigator& n, Route*) { n.pop(); }, {"first"}, {"first"}},
        {"push another", [](Navigator& n, Route*) { n.pushRoute(page("b")); }, {"first", "waiting", "b"}, {"b"}},
        {"push a dialog", [](Navigator& n, Route*) { n.pushRoute(modal(RouteKind::dialog, "d")); },
            {"first", "waiting", "d"}, {"waiting", "d"}},
        {"replace it", [](Navigator& n, Route* w) { n.replace(w, page("r")); }, {"first", "r"}, {"r"}},
        {"remove it", [](Navigator& n, Route* w) { n.removeRoute(w); }, {"first"}, {"first"}},
        {"back to the first", [](Navigator& n, Route*) { n.popUntilFirst(); }, {"first"}, {"first"}},
        {"push and remove until the first",
            [](Navigator& n, Route*) { n.pushRouteAndRemoveUntil(page("c"), [&n](const Route* r) { return n.isFirst(r); }); },
            {"first", "c"}, {"c"}},
    };
    FullMotion motion;
    for (const WaitingCase& c : cases) {
        SCOPED_TRACE(c.name);
        navigator->popUntilFirst();
        settle();
        int builds = 0;
        QPointer<QWidget> built;
        auto* waiting = new Route(RouteKind::page, nullptr, QStringLiteral("waiting"));
        navigator->pushRoute(waiting, [&](QWidget* frame) {
            ++builds;
            built = new QWidget(frame);
            return built.data();
        });
        // Makes sure that the page really is still waiting; otherwise the change below would meet
        // an ordinary page and the case would show nothing.
        ASSERT_EQ(builds, 0);
        c.act(*navigator, waiting);
        // Checked before any wait, so the build must have happened inside the call that changed
        // the stack.
        EXPECT_EQ(builds, 1) << "built once, before the change";
        EXPECT_EQ(names(), c.routes);
        // The list of routes is right at once, but under full motion the frames may take some
        // turns to come and go, so they are waited for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return visibleFrames() == c.visible; }, 5000)) << visibleFrames().join(u',').toStdString();
        // Counted again after the events have run: a build that was still queued must not make the
        // page a second time.
        EXPECT_EQ(builds, 1);
    }
}

// Misuse is answered with std::logic_error: a route that is already on the stack cannot be pushed
// again, and a route that was never pushed cannot be replaced.
TEST_F(NavigatorTest, ARouteIsPushedOnce)
{
    Route* route = navigator->pushRoute(page("a"));
    EXPECT_THROW(navigator->pushRoute(route), std::logic_error);
    EXPECT_THROW(navigator->replace(page("x"), page("y")), std::logic_error);
}

// One gesture on one kind of modal route, and whether the route must close on it.
struct BarrierCase {
    const char* name;
    RouteKind kind;
    bool dismissible;
    enum { clickOutside, clickInside, escape } gesture;
    bool closes;
};

TEST_F(NavigatorTest, ModalRoutesCloseOnTheBarrierAndEscapeOnlyWhenDismissible)
{
    const std::vector<BarrierCase> cases{
        {"dialog, click outside", RouteKind::dialog, true, BarrierCase::clickOutside, true},
        {"dialog, click inside", RouteKind::dialog, true, BarrierCase::clickInside, false},
        {"dialog, Escape", RouteKind::dialog, true, BarrierCase::escape, true},
        {"fixed dialog, click outside", RouteKind::dialog, false, BarrierCase::clickOutside, false},
        {"fixed dialog, Escape", RouteKind::dialog, false, BarrierCase::escape, false},
        {"sheet, click outside", RouteKind::sheet, true, BarrierCase::clickOutside, true},
        {"sheet, click inside", RouteKind::sheet, true, BarrierCase::clickInside, false},
        {"fixed sheet, click outside", RouteKind::sheet, false, BarrierCase::clickOutside, false},
        {"popup, click outside", RouteKind::popup, true, BarrierCase::clickOutside, true},
        {"popup, Escape", RouteKind::popup, true, BarrierCase::escape, true},
    };
    for (const BarrierCase& c : cases) {
        SCOPED_TRACE(c.name);
        navigator->popUntilFirst();
        settle();
        Route* route = modal(c.kind, QStringLiteral("m"));
        route->setBarrierDismissible(c.dismissible);
        // Set for all kinds, though it is the popup that is placed by it. It keeps the popup's
        // content away from the point (5, 5), which counts as outside.
        route->setAnchor(QRect(300, 200, 40, 40));
        QCoro::Task<QVariant> pushed = navigator->push(route);
        QWidget* frame = frameOf(QStringLiteral("m"));
        ASSERT_NE(frame, nullptr);
        QWidget* content = route->content();
        switch (c.gesture) {
        case BarrierCase::clickOutside:
            // Sent to the frame itself, near its corner, where no content lies.
            QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(5, 5));
            break;
        case BarrierCase::clickInside:
            QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(10, 10));
            break;
        case BarrierCase::escape:
            // Sent to the content, as if the focus were there. A plain QWidget ignores the key,
            // and Qt then passes it on to its parents.
            QTest::keyClick(content, Qt::Key_Escape);
            break;
        }
        // The route must have left the stack by the time the gesture returns; nothing settles in
        // between. A depth of 2 is the first page and the modal route.
        EXPECT_EQ(!route->isActive(), c.closes);
        EXPECT_EQ(navigator->depth(), c.closes ? 1 : 2);
        // Awaited only when the route closed: the task of a route that is still open has no answer
        // yet.
        if (c.closes) {
            EXPECT_FALSE(await(std::move(pushed)).isValid()) << "dismissed routes answer nothing";
        }
    }
}

TEST_F(NavigatorTest, ModalContentIsPlacedByKind)
{
    // A known size for the numbers below: the anchor at y 760 counts as near the bottom only in a
    // window about 800 high.
    window.resize(1000, 800);
    settle();
    Route* dialog = navigator->pushRoute(modal(RouteKind::dialog, QStringLiteral("d")));
    EXPECT_EQ(dialog->content()->geometry().center(), navigator->rect().center());
    // The content asks for a width of 200, so this shows a least width for dialogs.
    EXPECT_GE(dialog->content()->width(), 280);
    navigator->pop();

    auto* tall = makeContent(QStringLiteral("s"), QSize(200, 2000));
    Route* sheet = navigator->pushRoute(new Route(RouteKind::sheet, tall, QStringLiteral("s")));
    // The content asks for 200 here as well; the sheet has a width of its own.
    EXPECT_EQ(sheet->content()->width(), 640);
    EXPECT_EQ(sheet->content()->geometry().bottom(), navigator->rect().bottom());
    // The content would like to be 2000 high and is held to 9/16 of the navigator: 450 when that
    // is 800 high.
    EXPECT_EQ(sheet->content()->height(), navigator->height() * 9 / 16);
    navigator->pop();

    auto* tall2 = makeContent(QStringLiteral("s2"), QSize(200, 2000));
    auto* full = new Route(RouteKind::sheet, tall2, QStringLiteral("s2"));
    // Lifts the 9/16 limit, so the same tall content fills the whole height.
    full->setFullHeight(true);
    navigator->pushRoute(full);
    EXPECT_EQ(full->content()->height(), navigator->height());
    navigator->pop();

    Route* popup = modal(RouteKind::popup, QStringLiteral("p"));
    popup->setAnchor(QRect(100, 100, 50, 30));
    navigator->pushRoute(popup);
    EXPECT_EQ(popup->content()->x(), 100);
    // The anchor covers y 100 to 129. Content starting beyond 130 leaves a gap below it, while the
    // left edges line up.
    EXPECT_GT(popup->content()->y(), 130) << "under its anchor";
    navigator->pop();

    Route* low = modal(RouteKind::popup, QStringLiteral("low"));
    // The anchor ends at 790 and the content wants 120, so below it the popup would reach 910 in a
    // window 800 high. It goes above the anchor instead.
    low->setAnchor(QRect(100, 760, 50, 30));
    navigator->pushRoute(low);
    EXPECT_LT(low->content()->geometry().bottom(), 760) << "above an anchor near the bottom";
}

TEST_F(NavigatorTest, AModalRouteTakesTheFocusAndGivesItBack)
{
    auto* field = new QLineEdit(firstPage);
    field->show();
    field->setFocus();
    // The window's own focusWidget() is asked, which remembers the focused child even while the
    // window is not active, so this test need not activate it.
    ASSERT_EQ(window.focusWidget(), field);

    auto* content = makeContent(QStringLiteral("d"));
    auto* layout = new QVBoxLayout(content);
    auto* first = new QLineEdit;
    auto* second = new QPushButton(QStringLiteral("ok"));
    layout->addWidget(first);
    layout->addWidget(second);
    navigator->pushRoute(new Route(RouteKind::dialog, content, QStringLiteral("d")));
    // The push itself moves the focus to the first field in the dialog, with no call to setFocus()
    // by the content.
    EXPECT_EQ(window.focusWidget(), first);

    navigator->pop();
    // Given back within pop(), before any events run.
    EXPECT_EQ(window.focusWidget(), field);
}

// A page that focuses its field as it shows, as the search pages and the stage do.
class FieldPage final : public QWidget
{
public:
    explicit FieldPage(const QString& name) : field(new QLineEdit(this)) { setObjectName(name); }
    QLineEdit* const field;

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        // This runs while the navigator is still busy showing the page, so whatever it does about
        // focus after that must leave the field alone.
        field->setFocus();
    }
};

TEST_F(NavigatorTest, APageKeepsTheFocusItTookAsItShowed)
{
    // QApplication::focusWidget() gives a widget only while its window is active, and the loop
    // below asks for it.
    QApplication::setActiveWindow(&window);
    auto pageRoute = [](FieldPage* content) { return new Route(RouteKind::page, content, content->objectName()); };
    // Several ways for the same kind of page to come into view. Each returns the page whose field
    // must have the focus in the end.
    const struct {
        const char* what;
        std::function<FieldPage*()> open;
    } ways[] = {
        {"pushed", [&] {
             auto* p = new FieldPage(QStringLiteral("search"));
             navigator->pushRoute(pageRoute(p));
             return p;
         }},
        {"replacing the page on top", [&] {
             Route* old = navigator->pushRoute(page(QStringLiteral("old")));
             auto* p = new FieldPage(QStringLiteral("search"));
             navigator->replace(old, pageRoute(p));
             return p;
         }},
        {"pushed over pages it removes", [&] {
             navigator->pushRoute(page(QStringLiteral("middle")));
             auto* p = new FieldPage(QStringLiteral("search"));
             // Stops at "first", so "middle" is removed from under the new page while that page
             // takes the focus.
             navigator->pushRouteAndRemoveUntil(pageRoute(p), [](const Route* r) { return r->name() == QLatin1String("first"); });
             return p;
         }},
        {"shown again as the page above it goes", [&] {
             auto* p = new FieldPage(QStringLiteral("search"));
             navigator->pushRoute(pageRoute(p));
             navigator->pushRoute(page(QStringLiteral("above")));
             // Popping the page above shows this one a second time, and its showEvent() asks for
             // the focus again.
             navigator->pop();
             return p;
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        FieldPage* opened = way.open();
        settle();
        // Both are checked: the first is what the window remembers, the second is where the keys
        // really go.
        EXPECT_EQ(window.focusWidget(), opened->field);
        EXPECT_EQ(QApplication::focusWidget(), opened->field);
        navigator->popUntilFirst();
        settle();
    }
}

TEST_F(NavigatorTest, APageThatTakesNoFocusGetsItsFrameNotAFieldTheFocusDriftsTo)
{
    QApplication::setActiveWindow(&window);
    auto* below = new FieldPage(QStringLiteral("below"));
    navigator->pushRoute(new Route(RouteKind::page, below, QStringLiteral("below")));
    settle();
    ASSERT_EQ(window.focusWidget(), below->field);

    // The field next in the focus chain once the page below hides is not this page's choice.
    auto* content = makeContent(QStringLiteral("plain"));
    // Nothing refers to this field again. It is the one the focus could drift to, because Qt moves
    // the focus along the chain when the widget that has it is hidden.
    new QLineEdit(content);
    navigator->pushRoute(new Route(RouteKind::page, content, QStringLiteral("plain")));
    settle();
    // The frame has it, although the page holds a field that could take it.
    EXPECT_EQ(window.focusWidget(), frameOf(QStringLiteral("plain")));
}

TEST_F(NavigatorTest, TheNearestNavigatorIsFoundFromInsideAndBeside)
{
    // A navigator inside a page of the fixture's navigator, so that the content has two of them
    // above it.
    auto* inner = new Navigator;
    auto* content = makeContent(QStringLiteral("nested"));
    inner->pushRoute(new Route(RouteKind::page, content, QStringLiteral("nested")));
    auto* holder = makeContent(QStringLiteral("holder"));
    auto* layout = new QVBoxLayout(holder);
    layout->addWidget(inner);
    navigator->pushRoute(new Route(RouteKind::page, holder, QStringLiteral("holder")));

    EXPECT_EQ(Navigator::of(content), inner);
    // With true the search goes past the inner navigator and gives the outer one.
    EXPECT_EQ(Navigator::of(content, true), navigator);
    // The overlay lies beside the navigator, not inside it.
    auto* floating = new QWidget(overlay);
    // No navigator is among this widget's ancestors, so going up through its parents alone would
    // not find one.
    EXPECT_EQ(Navigator::of(floating), navigator);
}

TEST_F(NavigatorTest, TheRootOverlayTakesInputOnlyOnItsChildren)
{
    // isHidden() is about the overlay itself, while a false isVisible() could also come from a
    // hidden parent.
    EXPECT_TRUE(overlay->isHidden()) << "an empty overlay is out of the way";
    auto* button = new QPushButton(QStringLiteral("float"), overlay);
    button->setGeometry(700, 500, 60, 60);
    button->show();
    settle();
    // Nobody showed the overlay: it appears once it has a visible child, and at the end of the
    // test it hides again when that child does.
    EXPECT_TRUE(overlay->isVisible());
    // The button covers x 700 to 759 and y 500 to 559, so this point lies on it. The next point,
    // (100, 100), lies beside it and must find neither the overlay nor a child of it.
    EXPECT_EQ(window.childAt(QPoint(720, 520)), button);
    QWidget* below = window.childAt(QPoint(100, 100));
    EXPECT_NE(below, overlay);
    EXPECT_FALSE(overlay->isAncestorOf(below));
    EXPECT_EQ(RootOverlay::of(firstPage), overlay);
    button->hide();
    settle();
    EXPECT_TRUE(overlay->isHidden());
}

} // namespace

TEST_F(UiTest, ASheetWithASetHeightTakesItWhateverItsContentPrefers)
{
    // The navigator is set to 600 high for the expected heights: 0.7 of it is 420 and 0.8 is 480.
    // A fixed height of 900 is cut to the 600 there are.
    navigator->resize(800, 600);
    const struct {
        const char* label;
        SheetHeight height;
        int expected;
    } cases[] = {
        {"70 %", SheetHeight::fraction(0.7), 420},
        {"80 %", SheetHeight::fraction(0.8), 480},
        {"420 px", SheetHeight::fixed(420), 420},
        {"taller than the navigator", SheetHeight::fixed(900), 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto* content = new QWidget;
        // The content asks for very little, so a height in the hundreds can come only from the
        // setting.
        content->setMinimumHeight(40);
        auto done = showBottomSheet(firstPage, content, {.height = c.height, .name = QStringLiteral("sized")});
        settle();
        auto* sheet = navigator->findChild<QWidget*>(QStringLiteral("sized"));
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->height(), c.expected);
        // The sheet's last row must be the navigator's last row: a sheet 420 high starts at 180,
        // and its row 419 maps to 599.
        EXPECT_EQ(sheet->mapTo(navigator, QPoint(0, sheet->height() - 1)).y(), navigator->height() - 1);
        navigator->pop();
        settle();
    }
}
