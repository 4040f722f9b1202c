/*
 * Gives each route one answer, through complete() or, failing that, the destructor; m_completed
 * keeps the promise from being finished twice. It also finds the route around a widget by climbing
 * its parents, and works out a sheet's height.
 */
#include "kit/ui/route.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/navigator.h"
#include "kit/ui/route_frame.h"

Route::Route(RouteKind kind, QWidget* content, const QString& name)
    : m_kind(kind), m_content(content), m_name(name), m_barrierOpacity(kind == RouteKind::popup ? 0.0 : 0.54)
{
    // Started at once, so result() can be awaited even before the route is pushed.
    m_promise.start();
    m_future = m_promise.future();
}

Route::~Route()
{
    // A route dropped without leaving a stack still answers: nothing.
    if (!m_completed) {
        m_completed = true;
        m_promise.addResult(QVariant());
        m_promise.finish();
    }
    // Content never handed to a frame is the route's.
    if (m_content && !m_frame && !m_content->parentWidget())
        delete m_content.data();
}

Navigator* Route::navigator() const { return m_navigator; }

void Route::complete(const QVariant& result)
{
    if (m_completed)
        return;
    // Set before anything is reported, because a waiter or a slot of finished may call back into
    // this route.
    m_completed = true;
    m_promise.addResult(result);
    m_promise.finish();
    emit finished(result);
}

Route* Route::of(const QWidget* widget)
{
    // Climbs from the widget itself, so with nested navigators the innermost route wins.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* frame = dynamic_cast<const RouteFrame*>(w))
            return frame->route();
    }
    return nullptr;
}

bool isStillShown(const QPointer<QWidget>& widget)
{
    if (!widget)
        return false;
    const Route* route = Route::of(widget.data());
    return !route || route->isActive();
}

int SheetHeight::in(int areaHeight) const
{
    // Pixels win over the share: half of 801 rounds to 401, and a fixed 900 in an area of 600 is
    // cut to 600 below.
    const int h = pixels > 0 ? pixels : int(std::lround(share * areaHeight));
    return std::clamp(h, 0, std::max(0, areaHeight));
}
