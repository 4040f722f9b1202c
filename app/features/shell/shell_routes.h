#pragma once

struct AppRoutes;
class ShellScope;

// Fills the routes to the shell's own pages: the global search, the onboarding tour and the
// what's-new cards (the last two show over the page given as context).
void registerShellRoutes(AppRoutes& routes, ShellScope& scope);
