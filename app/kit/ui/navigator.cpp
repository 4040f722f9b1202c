#include "kit/ui/navigator.h"

#include "kit/theme/theme.h"
#include "kit/ui/after_first_paint.h"
#include "kit/ui/cross_fade.h"
#include "kit/ui/motion.h"
#include "kit/ui/pass_through_layer.h"
#include "kit/ui/route_frame.h"

#include <QApplication>
#include <QLayout>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QTimer>

#include <utility>

#include <stdexcept>

namespace {

// Drops the style requests root and its widgets posted when they were made; ensurePolished (or
// showing) styles them all the same.
void dropPolishRequests(QWidget* root)
{
    QCoreApplication::removePostedEvents(root, QEvent::PolishRequest);
    for (QWidget* w : root->findChildren<QWidget*>())
        QCoreApplication::removePostedEvents(w, QEvent::PolishRequest);
}

// Sends the moves and resizes a hidden widget tree holds back until it shows, parents before
// children, and lays out each widget on the way: what showing it does first, done before it shows.
void layOutHidden(QWidget* root)
{
    QList<QWidget*> widgets{root};
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        QWidget* w = widgets[i];
        if (w->testAttribute(Qt::WA_PendingMoveEvent)) {
            w->setAttribute(Qt::WA_PendingMoveEvent, false);
            QMoveEvent moved(w->pos(), w->pos());
            QCoreApplication::sendEvent(w, &moved);
        }
        if (w->testAttribute(Qt::WA_PendingResizeEvent)) {
            w->setAttribute(Qt::WA_PendingResizeEvent, false);
            QResizeEvent resized(w->size(), QSize());
            QCoreApplication::sendEvent(w, &resized);
        }
        if (QLayout* layout = w->layout())
            layout->activate();
        for (QObject* child : w->children())
            if (auto* c = qobject_cast<QWidget*>(child); c && !c->isWindow() && !c->isHidden())
                widgets.append(c);
    }
}

bool takesFocus(const QWidget* w)
{
    return w->isVisibleTo(w->window()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

// The first widget in the content that takes keyboard focus, in focus-chain order.
QWidget* firstFocusable(QWidget* content)
{
    QWidget* w = content;
    do {
        w = w->nextInFocusChain();
        if (content->isAncestorOf(w) && takesFocus(w))
            return w;
    } while (w && w != content);
    return nullptr;
}

} // namespace

Navigator::Navigator(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
    // Pages, dialogs and sheets take the theme's style sheet.
    setProperty(kAppLookProperty, true);
    afterFirstPaint(this, [this]() { prepareCrossFades(this); });
}

Navigator::~Navigator()
{
    // Routes still on the stack go with this widget and answer nothing (quietly: no signals
    // from a navigator being destroyed).
    for (Route* route : std::as_const(m_routes))
        route->m_active = false;
}

RouteFrame* Navigator::attach(Route* route)
{
    if (!route)
        throw std::invalid_argument("Navigator: no route");
    if (route->m_navigator || route->m_completed)
        throw std::logic_error("Navigator: the route was already pushed");
    route->setParent(this);
    route->m_navigator = this;
    route->m_active = true;
    auto* frame = new RouteFrame(route, this);
    route->m_frame = frame;
    return frame;
}

Route* Navigator::pushRoute(Route* route) { return pushRoute(route, {}); }

Route* Navigator::pushRoute(Route* route, const std::function<QWidget*(QWidget* frame)>& build)
{
    revealWaiting();
    const bool fade = route && route->isPage() && !m_routes.isEmpty();
    CrossFade crossFade(fade ? this : nullptr);
    Route* previous = top();
    if (route && !route->isPage())
        route->m_focusBefore = window()->focusWidget();
    attach(route);
    m_routes.append(route);
    if (crossFade.holds()) {
        // Building a page, laying it out and showing it took several times a frame's budget in
        // the click's turn: the old look stays whole over the navigator while each is done in a
        // turn of its own, a timer's rather than a posted event's so that the loop looks for
        // input in between.
        m_waiting = Waiting{route, build};
        QTimer::singleShot(1, Qt::PreciseTimer, this, [this] { stepWaiting(); });
        crossFade.run(motion::pageFade, [self = QPointer<Navigator>(this)] { return !self || !self->m_waiting; });
    } else {
        makeContent(route, build);
        reveal(route);
        crossFade.run(motion::pageFade);
    }
    emit pushed(route, previous);
    return route;
}

void Navigator::makeContent(Route* route, const std::function<QWidget*(QWidget* frame)>& build)
{
    if (!build)
        return;
    route->m_content = build(route->m_frame);
    route->m_frame->setContent(route->m_content);
}

void Navigator::reveal(Route* route)
{
    RouteFrame* frame = route->m_frame;
    frame->show();
    frame->raise();
    keepCrossFadeOnTop(this);
    updateVisibility();
    frame->enter();
    focusTop();
}

void Navigator::stepWaiting()
{
    if (!m_waiting)
        return;
    Route* route = m_waiting->route;
    if (!route || !route->m_active || !route->m_frame) {
        revealWaiting();
        return;
    }
    if (m_waiting->build) {
        makeContent(route, std::exchange(m_waiting->build, nullptr));
        // Every widget asks to be styled when it is made, and those requests would all be answered
        // as soon as this turn ends, in one block with the building: the page is styled in a step
        // of its own instead.
        dropPolishRequests(route->m_frame);
    } else if (!m_waiting->polished) {
        m_waiting->polished = true;
        route->m_frame->ensurePolished();
    } else if (!m_waiting->laidOut) {
        // Laying the page out took most of the turn that showed it.
        m_waiting->laidOut = true;
        layOutHidden(route->m_frame);
    } else {
        revealWaiting();
        return;
    }
    QTimer::singleShot(1, Qt::PreciseTimer, this, [this] { stepWaiting(); });
}

void Navigator::revealWaiting()
{
    if (!m_waiting)
        return;
    const Waiting waiting = std::exchange(m_waiting, std::nullopt).value();
    Route* route = waiting.route;
    if (!route || !route->m_active || !route->m_frame)
        return;
    makeContent(route, waiting.build);
    reveal(route);
}

QCoro::Task<QVariant> Navigator::push(Route* route)
{
    QFuture<QVariant> result = pushRoute(route)->result();
    co_return co_await result;
}

QCoro::Task<QVariant> Navigator::pushPage(QWidget* page, const QString& name)
{
    QFuture<QVariant> result = pushRoute(new Route(RouteKind::page, page, name))->result();
    co_return co_await result;
}

void Navigator::detach(Route* route, const QVariant& result)
{
    m_routes.removeOne(route);
    route->m_active = false;
    RouteFrame* frame = route->m_frame;
    route->complete(result);
    QPointer<Route> self(route);
    auto finish = [frame = QPointer<RouteFrame>(frame), self]() {
        if (frame)
            frame->deleteLater();
        if (self)
            self->deleteLater();
    };
    if (frame)
        frame->leave(std::move(finish));
    else
        finish();
}

bool Navigator::pop(const QVariant& result)
{
    revealWaiting();
    if (m_routes.size() <= 1)
        return false;
    Route* route = m_routes.last();
    CrossFade crossFade(route->isPage() ? this : nullptr);
    detach(route, result);
    updateVisibility();
    focusTop(route);
    crossFade.run(motion::pageFade);
    emit popped(route, top());
    return true;
}

bool Navigator::maybePop(const QVariant& result)
{
    Route* route = top();
    if (!route)
        return false;
    if (!route->allowsPop())
        return true;
    return pop(result);
}

bool Navigator::topAllowsLeaving() const
{
    Route* route = top();
    return !route || isFirst(route) || route->allowsLeaving();
}

void Navigator::popUntilFirst()
{
    revealWaiting();
    if (m_routes.size() <= 1)
        return;
    bool pages = false;
    for (qsizetype i = 1; i < m_routes.size(); ++i)
        pages = pages || m_routes[i]->isPage();
    CrossFade crossFade(pages ? this : nullptr);
    QList<std::pair<Route*, Route*>> poppedRoutes;
    while (m_routes.size() > 1) {
        Route* route = m_routes.last();
        detach(route, QVariant());
        poppedRoutes.append(std::make_pair(route, top()));
    }
    updateVisibility();
    focusTop(poppedRoutes.isEmpty() ? nullptr : poppedRoutes.last().first);
    crossFade.run(motion::pageFade);
    for (const auto& [route, previous] : poppedRoutes)
        emit popped(route, previous);
}

void Navigator::replace(Route* oldRoute, Route* newRoute)
{
    revealWaiting();
    const qsizetype index = m_routes.indexOf(oldRoute);
    if (index < 0)
        throw std::logic_error("Navigator::replace: the route is not on this navigator");
    CrossFade crossFade(oldRoute->isPage() || newRoute->isPage() ? this : nullptr);
    RouteFrame* frame = attach(newRoute);
    m_routes.insert(index, newRoute);
    detach(oldRoute, QVariant());
    frame->show();
    restack();
    updateVisibility();
    focusTop(oldRoute);
    crossFade.run(motion::pageFade);
    emit replaced(newRoute, oldRoute);
}

Route* Navigator::pushRouteAndRemoveUntil(Route* route, const std::function<bool(const Route*)>& keep)
{
    revealWaiting();
    bool pages = route && route->isPage();
    for (Route* r : std::as_const(m_routes))
        pages = pages || r->isPage();
    CrossFade crossFade(pages && !m_routes.isEmpty() ? this : nullptr);
    Route* previous = top();
    if (route && !route->isPage())
        route->m_focusBefore = window()->focusWidget();
    RouteFrame* frame = attach(route);
    m_routes.append(route);
    frame->show();
    frame->raise();
    QList<std::pair<Route*, Route*>> removedRoutes;
    while (m_routes.size() > 1) {
        Route* below = m_routes[m_routes.size() - 2];
        if (keep && keep(below))
            break;
        detach(below, QVariant());
        removedRoutes.append(std::make_pair(below, m_routes.size() > 1 ? m_routes[m_routes.size() - 2] : nullptr));
    }
    updateVisibility();
    frame->enter();
    focusTop();
    crossFade.run(motion::pageFade);
    emit pushed(route, previous);
    for (const auto& [removedRoute, below] : removedRoutes)
        emit removed(removedRoute, below);
    return route;
}

QCoro::Task<QVariant> Navigator::pushAndRemoveUntil(Route* route, std::function<bool(const Route*)> keep)
{
    QFuture<QVariant> result = pushRouteAndRemoveUntil(route, keep)->result();
    co_return co_await result;
}

void Navigator::removeRoute(Route* route, const QVariant& result)
{
    revealWaiting();
    const qsizetype index = m_routes.indexOf(route);
    if (index < 0)
        return;
    const bool wasTop = index == m_routes.size() - 1;
    CrossFade crossFade(wasTop && route->isPage() ? this : nullptr);
    Route* below = index > 0 ? m_routes[index - 1] : nullptr;
    detach(route, result);
    updateVisibility();
    if (wasTop)
        focusTop(route);
    crossFade.run(motion::pageFade);
    emit removed(route, below);
}

void Navigator::closeRoute(Route* route, const QVariant& result)
{
    if (route && route == top() && m_routes.size() > 1)
        pop(result);
    else
        removeRoute(route, result);
}

bool closeRouteOf(const QWidget* widget, const QVariant& result)
{
    Route* route = Route::of(widget);
    if (!route || !route->isActive() || !route->navigator())
        return false;
    route->navigator()->closeRoute(route, result);
    return true;
}

bool Navigator::isFirst(const Route* route) const { return route && !m_routes.isEmpty() && m_routes.first() == route; }

bool Navigator::isFirst(const QWidget* page) const { return isFirst(Route::of(page)); }

Navigator* Navigator::of(const QWidget* widget, bool root)
{
    Navigator* found = nullptr;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) {
            found = nav;
            if (!root)
                return found;
        }
    }
    return found ? found : nearestLayer<Navigator>(widget);
}

void Navigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (QObject* child : children()) {
        if (auto* frame = dynamic_cast<RouteFrame*>(child))
            frame->setGeometry(rect());
    }
}

void Navigator::restack()
{
    for (Route* route : std::as_const(m_routes))
        if (route->m_frame)
            route->m_frame->raise();
}

void Navigator::updateVisibility()
{
    qsizetype topPage = -1;
    for (qsizetype i = m_routes.size() - 1; i >= 0; --i) {
        if (m_routes[i]->isPage()) {
            topPage = i;
            break;
        }
    }
    for (qsizetype i = 0; i < m_routes.size(); ++i) {
        RouteFrame* frame = m_routes[i]->m_frame;
        if (!frame)
            continue;
        const bool shown = i >= topPage;
        // A page going under drops its focus here: hidden with it, Qt would hand it on along the
        // focus chain, possibly into the page coming up, where it would pass for that page's choice.
        if (!shown && frame->isVisible()) {
            QWidget* held = window()->focusWidget();
            if (held && frame->isAncestorOf(held))
                held->clearFocus();
        }
        frame->setVisible(shown);
    }
}

void Navigator::focusTop(Route* left)
{
    Route* route = top();
    if (!route || !route->m_frame)
        return;
    // Back to where the focus was before a modal route that just left, when that still shows.
    if (left && !left->isPage() && left->m_focusBefore && left->m_focusBefore->isVisible()
        && route->m_frame->isAncestorOf(left->m_focusBefore)) {
        left->m_focusBefore->setFocus(Qt::PopupFocusReason);
        return;
    }
    // What the content focused itself as it showed (a search page's field, the stage's sheet) keeps
    // the focus: moving it to the frame would leave typed text and a pedal's keys nowhere.
    QWidget* held = window()->focusWidget();
    if (held && held != route->m_frame && route->m_frame->isAncestorOf(held) && held->isVisible()
        && held->isEnabled())
        return;
    // Otherwise modal content gets its first control; a page keeps the focus in its frame unless it
    // names a focus proxy, so that keys reach the navigator's surroundings.
    QWidget* target = route->m_frame;
    if (QWidget* content = route->content()) {
        if (content->focusProxy())
            target = content;
        else if (!route->isPage())
            if (QWidget* first = firstFocusable(content))
                target = first;
    }
    target->setFocus(Qt::OtherFocusReason);
}
