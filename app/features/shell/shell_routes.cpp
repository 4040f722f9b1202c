/*
 * Fills three route entries with lambdas that hold the scope by reference, so it must outlive the
 * routes; the search entry builds a new screen at each call, while the other two start
 * asynchronous work.
 */
#include "features/shell/shell_routes.h"

#include "core/async.h"
#include "features/home/shell_scope.h"
#include "features/onboarding/onboarding_tour.h"
#include "features/onboarding/whats_new.h"
#include "features/shell/global_search_screen.h"
#include "kit/furniture/app_routes.h"

void registerShellRoutes(AppRoutes& routes, ShellScope& scope)
{
    routes.globalSearch = [&scope]() -> QWidget* { return new GlobalSearchScreen(scope); };
    routes.onboardingTour = [&scope](QWidget* context) {
        fireAndForget(showOnboardingTour(context, scope, scope.authController()));
    };
    routes.whatsNew = [&scope](QWidget* context) { fireAndForget(showWhatsNewDialog(context, scope)); };
}
