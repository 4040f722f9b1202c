#pragma once

#include <QWidget>

#include <functional>

// Calls work on the loop turn after widget's first paint, when that frame is out; never when the
// widget goes first. For work the first frame should not wait for.
void afterFirstPaint(QWidget* widget, std::function<void()> work);
