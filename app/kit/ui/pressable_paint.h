#pragma once

#include <QColor>
#include <QString>

class QPainter;
class QPainterPath;

// Painting shared by the pressable pills (buttons, chips): the state layer over the shape and
// the optional leading glyph before the label.
namespace pressable {

constexpr double glyphSize = 18;
constexpr double glyphGap = 8;

// The width a leading glyph adds before the label: none without an icon.
double leadingIconWidth(const QString& iconName);

// State layer in the foreground colour: hover 8 %, focus and press 10 %; nothing when disabled.
void paintStateLayer(QPainter& p, const QPainterPath& shape, const QColor& foreground, bool enabled, bool down,
                     bool focusShown, bool hovered);

// Paints the glyph (if any) vertically centred at x in a box of the given height; returns the
// x where the label starts.
double paintLeadingIcon(QPainter& p, double x, double height, const QString& iconName, const QColor& colour);

} // namespace pressable
