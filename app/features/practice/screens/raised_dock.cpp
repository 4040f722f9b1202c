/*
 * Fills the whole widget first, then draws the one-pixel border over its top edge.
 */
#include "features/practice/screens/raised_dock.h"

#include "kit/ui/ui_theme.h"

#include <QPainter>

void RaisedDock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ColorScheme& c = coloursOf(this);
    p.fillRect(rect(), c.surfaceContainer);
    p.fillRect(QRect(0, 0, width(), 1), c.outlineVariant);
}
