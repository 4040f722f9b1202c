/*
 * Shows a bar that stays until closed and limits its life with a separate Clock timer.
 */
#include "kit/ui/undo_snack_bar.h"

#include "core/clock.h"

#include <memory>

namespace {
constexpr qint64 undoMs = 5000;
} // namespace

SnackBarHandle showUndoSnackBar(QWidget* context, const QString& message, std::function<void()> undo,
    SnackBarHost* messenger)
{
    SnackBarHost* host = messenger ? messenger : SnackBarHost::of(context);
    if (!host)
        return {};
    host->hideCurrent();
    SnackBarHandle bar =
        host->show(message, SnackBarAction{QStringLiteral("Undo"), std::move(undo)}, SnackBarHost::untilClosed);
    // The bar keeps itself until closed; this timer closes it unless it closed before.
    auto closed = std::make_shared<bool>(false);
    // The flag is shared because both callbacks outlive this call: after an early close the timer
    // still fires, finds it true and leaves the bar alone.
    bar.onClosed([closed](SnackBarClosedReason) { *closed = true; });
    Clock::instance().startTimer(undoMs, [bar, closed]() {
        if (!*closed)
            bar.close(SnackBarClosedReason::timedOut);
    });
    return bar;
}
