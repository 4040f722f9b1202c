#pragma once

class QColor;
class QPainter;
class QRect;

// Fills rect with colour in bands of a few device rows. Qt's raster engine hands a fill of 96 rows
// or more to the global thread pool and waits until every part is done; where idle threads wake
// slowly, or the pool is busy, that wait was longer than the fill itself. Same pixels.
void fillInBands(QPainter& painter, const QRect& rect, const QColor& colour);
