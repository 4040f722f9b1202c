#pragma once

// What the Loop Lab's editors and sheets may do to the page: change its state, then rebuild,
// save and refresh the preview in the ways the page offers.

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;
struct LoopLabState;

struct LoopLabEditing {
    QWidget* page = nullptr;
    LoopLabState* state = nullptr;
    std::function<void()> rebuild;
    // Rebuild, and render the loop again while it plays.
    std::function<void()> tweaked;
    // Save, then as tweaked.
    std::function<void()> saveAndTweak;
    // Stop the loop and play it again from its first bar.
    std::function<QCoro::Task<>()> restartLoop;
};
