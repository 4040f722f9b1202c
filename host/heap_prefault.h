#pragma once

class QWidget;

// Once the window's first frame is painted, faults the rest of the huge-page heap in, a page a
// turn of the event loop, so that no page opened later waits for one. Nothing where the heap was
// not advised.
void prefaultHeapAfterFirstFrame(QWidget* window);
