/*
 * Fills two entries of the route table with lambdas that hold references to routes and scope, so a
 * page or song is made when its route is called.
 */
#include "features/notes/screens/songs_routes.h"

#include "features/notes/screens/song_actions.h"
#include "features/notes/screens/songs_home_screen.h"
#include "features/notes/screens/songs_scope.h"
#include "kit/furniture/app_routes.h"

void registerSongsRoutes(AppRoutes& routes, SongsScope& scope)
{
    routes.songsSpace = [&scope]() -> QWidget* { return new SongsHomeScreen(scope); };
    routes.newIdea = [&routes](QWidget* context, const QString& folderId, bool record) {
        newIdea(context, routes, folderId, record);
    };
}
