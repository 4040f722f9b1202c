#pragma once

#include "kit/ui/pass_through_layer.h"

// The one layer above pages, dialogs and sheets (the floating button and notice cards live
// there). Input reaches it only on its children.
class RootOverlay final : public PassThroughLayer
{
    Q_OBJECT
public:
    explicit RootOverlay(QWidget* parent);

    // The overlay of the window that holds widget.
    static RootOverlay* of(const QWidget* widget);
};
