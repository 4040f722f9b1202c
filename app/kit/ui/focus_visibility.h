#pragma once

#include <Qt>

// Whether focus that arrived this way should show (a state layer, a highlight): only focus the
// user moved with the keyboard; focus a route gives its first control on opening stays quiet.
inline bool showsFocus(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}
