/*
 * Names the overlay and leaves the search for a widget's overlay to nearestLayer.
 */
#include "kit/ui/root_overlay.h"

RootOverlay::RootOverlay(QWidget* parent) : PassThroughLayer(parent)
{
    setObjectName(QStringLiteral("rootOverlay"));
}

RootOverlay* RootOverlay::of(const QWidget* widget) { return nearestLayer<RootOverlay>(widget); }
