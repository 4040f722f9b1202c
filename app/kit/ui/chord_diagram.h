#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The four colours of a chord diagram: the grid and open/muted marks, the finger dots, the
// finger numbers on the dots, and the base-fret label.
struct ChordDiagramColours {
    QColor ink;
    QColor dot;
    QColor onDot;
    QColor label;
};

// Draws one fingering of a fretted instrument into area: strings as vertical lines (lowest string
// at the left), at least four fret rows, a thick nut when the shape starts at the first fret and
// a "5fr"-style label at the left otherwise. frets and fingers are whitespace-separated numbers,
// one per string: a fret of -1 is muted (×), 0 open (○), n the n-th row from baseFret; a finger of
// 0 is none. A finger held across several strings on one fret is drawn as a bar. Values that do
// not parse, or counts that do not match strings, draw the empty grid.
void paintChordDiagram(QPainter& painter, const QString& frets, const QString& fingers, int baseFret, int strings,
                       const QRectF& area, const ChordDiagramColours& colours);
