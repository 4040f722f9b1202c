#pragma once

#include <functional>

class QWidget;

// Pages that other parts of the app open without knowing their classes. An empty factory means
// the page does not exist yet, and whoever would open it does nothing.
struct AppRoutes
{
    // The global search page.
    std::function<QWidget*()> globalSearch{};
};
