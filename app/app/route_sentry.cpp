/*
 * Mirrors the navigator's stack by applying its signals to a list copied at the start. Each signal
 * ends in recompute(), which derives one flag from the live routes and emits only when it flips.
 * The list holds QPointers, so a deleted route reads as null and routes() drops it.
 */
#include "app/route_sentry.h"

#include "kit/ui/navigator.h"

RouteSentry::RouteSentry(QObject* parent) : QObject(parent) {}

void RouteSentry::observe(Navigator* navigator)
{
    m_routes.clear();
    for (Route* route : navigator->routes())
        m_routes.append(route);
    connect(navigator, &Navigator::pushed, this, [this](Route* route) {
        m_routes.append(route);
        recompute();
    });
    connect(navigator, &Navigator::popped, this, [this](Route* route) {
        m_routes.removeAll(route);
        recompute();
    });
    connect(navigator, &Navigator::replaced, this, [this](Route* newRoute, Route* oldRoute) {
        // Swapped in place, since the order decides which route counts as the top one.
        const qsizetype index = m_routes.indexOf(oldRoute);
        if (index >= 0)
            m_routes[index] = newRoute;
        recompute();
    });
    connect(navigator, &Navigator::removed, this, [this](Route* route) {
        m_routes.removeAll(route);
        recompute();
    });
    recompute();
}

QList<Route*> RouteSentry::routes() const
{
    QList<Route*> out;
    for (const QPointer<Route>& route : m_routes)
        if (route)
            out.append(route);
    return out;
}

void RouteSentry::recompute()
{
    const QList<Route*> shown = routes();
    int pages = 0;
    for (const Route* route : shown)
        pages += route->isPage() ? 1 : 0;
    // Page, page gives true; a lone page gives false, and so does page, page, non-page, as the top
    // itself must be a page.
    const bool poppable = !shown.isEmpty() && shown.last()->isPage() && pages > 1;
    if (poppable == m_poppable)
        return;
    m_poppable = poppable;
    emit poppablePageOnTopChanged(poppable);
}
