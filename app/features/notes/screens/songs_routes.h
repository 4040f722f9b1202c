#pragma once

struct AppRoutes;
class SongsScope;

// Fills the Songs space's routes: the space page and new songs. routes and scope outlive them.
void registerSongsRoutes(AppRoutes& routes, SongsScope& scope);
