#pragma once

class QWidget;

// Whenever the window paints into a backing store it has not painted into before (its first frame,
// the first after a resize grew it), that store's memory is made present in one call before its
// widgets draw. Filling a fresh store page by page costs a fault per 4 KiB: some 900 for a
// 1280 × 720 window, 8–10 ms of the first frame on a virtual machine.
void prefaultBackingStoreOnPaint(QWidget* window);

// Makes the window's native surface and its backing store now, at the window's size, so that they
// are ready while the app builds its first screen, and has a worker write each page of the store
// meanwhile. A new shared store keeps the X server busy for some 10 ms, and on a virtual machine
// the first write to each page costs a fault even when the kernel has the page present: both then
// happen beside the app's start, not in its first frame. The worker is done before the window
// shows or its surface goes, and the first frame still paints the whole window. Call it before
// the window is shown, with its size set.
void makeBackingStoreAhead(QWidget* window);
