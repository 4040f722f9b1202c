#pragma once

class QWidget;

// Whenever the window paints into a backing store it has not painted into before (its first frame,
// the first after a resize grew it), that store's memory is made present in one call before its
// widgets draw. Filling a fresh store page by page costs a fault per 4 KiB: some 900 for a
// 1280 × 720 window, 8–10 ms of the first frame on a virtual machine.
void prefaultBackingStoreOnPaint(QWidget* window);
