#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class Navigator;
class Route;

// Follows the root navigator's events with its own list of the routes shown, bottom first, and
// tells whether a full page lies on top with at least one other full page below it (a page is
// open over the shell). Made once and kept for the life of the application.
class RouteSentry final : public QObject
{
    Q_OBJECT
public:
    explicit RouteSentry(QObject* parent = nullptr);

    // Starts following navigator, taking its current routes.
    void observe(Navigator* navigator);

    QList<Route*> routes() const;
    bool poppablePageOnTop() const { return m_poppable; }

signals:
    void poppablePageOnTopChanged(bool poppablePageOnTop);

private:
    void recompute();

    QList<QPointer<Route>> m_routes;
    bool m_poppable = false;
};
