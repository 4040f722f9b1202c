#pragma once

#include <QColor>

#include <optional>

class QWidget;

// The one colour every pixel under widget holds before it paints, when its hosts are known to fill
// all of it with that colour: a page's route frame, or a plain window or container filling its
// palette's background, with no sibling beneath and nothing painted between. Empty anywhere else
// (a sheet, a card, a painted parent, an effect).
std::optional<QColor> solidBackdrop(const QWidget* widget);

// Makes widget opaque wherever its backdrop is solid, covering itself with that colour before it
// paints: the pixels stay the same, while Qt neither paints the host under it nor repaints it when
// the window repaints. Elsewhere (a bottom sheet) it stays see-through. Checked as it shows or moves
// into another parent; the colour is read at each paint, so it follows the theme.
void fillOverSolidBackdrop(QWidget* widget);
