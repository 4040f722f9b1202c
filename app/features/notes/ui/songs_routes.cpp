/*
 * Fills two slots of the route table with functions that hold references, so the scope and the
 * table must both outlive any call to them.
 */
#include "features/notes/ui/songs_routes.h"

#include "kit/furniture/app_routes.h"
#include "features/notes/ui/song_actions.h"
#include "features/notes/ui/songs_home_screen.h"
#include "features/notes/ui/songs_scope.h"

void registerSongsRoutes(AppRoutes& routes, SongsScope& scope)
{
    routes.songsSpace = [&scope]() -> QWidget* { return new SongsHomeScreen(scope); };
    routes.newIdea = [&routes](QWidget* context, const QString& folderId, bool record) {
        newIdea(context, routes, folderId, record);
    };
}
