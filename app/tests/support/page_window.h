#pragma once

#include "kit/ui/navigator.h"
#include "kit/ui/snack_bar_host.h"

#include <QVBoxLayout>
#include <QWidget>

// Lays window out as the app's pages see it: 800×600, a navigator filling it and a snack-bar host
// over it. The two are children of window.
inline void setUpPageWindow(QWidget& window, Navigator*& navigator, SnackBarHost*& snackBars)
{
    window.resize(800, 600);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    navigator = new Navigator(&window);
    layout->addWidget(navigator);
    snackBars = new SnackBarHost(&window);
}
