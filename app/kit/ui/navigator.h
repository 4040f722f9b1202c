#pragma once

#include "kit/ui/route.h"

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// A stack of routes in one area of the window. Only the top full page shows (with the dialogs,
// sheets and popups above it on their barriers); pages fade forwards. Every route answers the
// result it left with through Route::result(), which push() awaits.
class Navigator : public QWidget
{
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // Puts route on top (the navigator owns it from here) and answers it. A page that fades in
    // shows after the push returns, in a turn of its own, under the old look.
    Route* pushRoute(Route* route);
    // Pushes route (made without content) with the content build makes under the frame it shows
    // in: under the app's style sheet a tree that changes parent is polished again, every widget.
    // A page that fades in is built in a turn of its own too.
    Route* pushRoute(Route* route, const std::function<QWidget*(QWidget* frame)>& build);
    // Pushes route and completes with its result once it has left the stack.
    QCoro::Task<QVariant> push(Route* route);
    QCoro::Task<QVariant> pushPage(QWidget* page, const QString& name = {});

    // Pops the top route with result; refuses (false) when it is the only one.
    bool pop(const QVariant& result = {});
    // A back request: the top route's pop guard may refuse it (answer true: handled); otherwise
    // the top route is popped unless it is the only one. False means nothing could be popped.
    bool maybePop(const QVariant& result = {});
    // Pops every route above the first (no guards asked), each with nothing.
    void popUntilFirst();
    // Asks the top route's leave guard (or, without one, its pop guard) without popping: false
    // when it refuses (a recorder stopping its take). Jumps that would tear the stack down ask
    // this first.
    bool topAllowsLeaving() const;
    // Puts newRoute where oldRoute is; oldRoute leaves with nothing.
    void replace(Route* oldRoute, Route* newRoute);
    // Pushes route, then removes the routes below it, from the top down, until keep answers true
    // for one (that one stays).
    Route* pushRouteAndRemoveUntil(Route* route, const std::function<bool(const Route*)>& keep);
    QCoro::Task<QVariant> pushAndRemoveUntil(Route* route, std::function<bool(const Route*)> keep);
    // Takes route out of the stack wherever it is; it leaves with result.
    void removeRoute(Route* route, const QVariant& result = {});
    // Closes route with result: a pop when it is on top of others, else a removal.
    void closeRoute(Route* route, const QVariant& result = {});

    bool isFirst(const Route* route) const;
    // Whether the route holding this page's widget is the first one.
    bool isFirst(const QWidget* page) const;
    bool canPop() const { return m_routes.size() > 1; }
    const QList<Route*>& routes() const { return m_routes; }
    Route* top() const { return m_routes.isEmpty() ? nullptr : m_routes.last(); }
    int depth() const { return int(m_routes.size()); }

    // The navigator holding widget (the nearest; with root, the outermost); else one that is a
    // direct child of one of widget's ancestors; nullptr when there is none.
    static Navigator* of(const QWidget* widget, bool root = false);

signals:
    // previous: the route that was on top before (pushed) or is on top now (popped); for removed,
    // the route that was below the removed one.
    void pushed(Route* route, Route* previous);
    void popped(Route* route, Route* previous);
    void replaced(Route* newRoute, Route* oldRoute);
    void removed(Route* route, Route* previous);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    RouteFrame* attach(Route* route);
    // Takes route out of the list, completes it and lets its frame leave.
    void detach(Route* route, const QVariant& result);
    void restack();
    void updateVisibility();
    void focusTop(Route* left = nullptr);
    // The content build makes under route's frame, when there is a build.
    void makeContent(Route* route, const std::function<QWidget*(QWidget* frame)>& build);
    // Shows the pushed route's frame and hands it the focus.
    void reveal(Route* route);
    // The next step of the page waiting under a fade: its building, its styling, then its showing,
    // each in a turn of its own.
    void stepWaiting();
    // Builds and shows the page still waiting, before anything else changes the stack.
    void revealWaiting();

    // A page pushed under a fade, not shown yet; build is set until its content is made.
    struct Waiting {
        QPointer<Route> route;
        std::function<QWidget*(QWidget* frame)> build;
        bool polished = false;
        bool laidOut = false;
    };

    QList<Route*> m_routes;
    std::optional<Waiting> m_waiting;
};

// Closes the route that holds widget (a dialog's button, a sheet's choice) with result; false
// when widget is in no active route.
bool closeRouteOf(const QWidget* widget, const QVariant& result = {});
