#pragma once

#include "kit/ui/snack_bar_host.h"

#include <functional>

class QWidget;

// Offers to undo a removal: hides the bar showing on messenger (or on the host nearest to
// context when none is given), shows message with "Undo" (which calls undo once), and closes it
// after 5 s on the Clock unless it closed before. Pass the host when the calling page may close
// at the same moment. Answers the bar (a closed handle when there is no host).
SnackBarHandle showUndoSnackBar(QWidget* context, const QString& message, std::function<void()> undo,
    SnackBarHost* messenger = nullptr);
