#pragma once

#include "features/setlist/setlist_figures.h"
#include "models/setlist.h"
#include "models/song.h"

#include <qcoro/qcorotask.h>

#include <memory>

class QWidget;
class SetlistController;
class SetlistScope;
struct AppRoutes;

// What the hub and the gig page both do.

// The controller's songs by id as they are now, as a lookup.
SongLookup songLookup(const SetlistController& controller);
// Pushes the page of a gig or reusable setlist over context's page.
void pushSetlistPage(QWidget* context, SetlistScope& scope, std::shared_ptr<Setlist> setlist);
// Pushes the stage view (no lead-in cues) through its route; nothing while the route is empty.
void pushStageView(QWidget* context, const AppRoutes& routes, std::shared_ptr<Song> song,
    std::shared_ptr<Setlist> setlist, bool rehearsal);
// Pushes a page that a route makes; nothing while the route is empty.
void pushRoutePage(QWidget* context, QWidget* page, const QString& name);
// Runs a write without waiting: a write the controller refuses (the gigs did not load) tells
// the user on context's snack bar instead of passing silently; anything else goes to the log.
void runWrite(QWidget* context, QCoro::Task<> write);
// Awaits a write and answers whether it was stored; a refusal is told as runWrite does.
QCoro::Task<bool> awaitWrite(QWidget* context, QCoro::Task<> write);
