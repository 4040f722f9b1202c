#pragma once

class QWidget;

// The startup benchmark's probe: with MELVARRA_FIRST_FRAME_PROBE=<t0> (CLOCK_MONOTONIC
// nanoseconds taken before the process started) the end of the window's first paint prints
// "first-frame <ms>" on stderr and closes the window. Without the variable nothing is installed.
void installFirstFrameProbe(QWidget* window);
