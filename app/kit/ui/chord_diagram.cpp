/*
 * Turns fret and finger text into one number per string and paints them as a chord grid. Positions
 * derive from one grid rectangle, divided into string gaps across and row gaps down. The layers go
 * in a fixed order, lines, nut or label, open and muted marks, bars, then dots with their numbers,
 * because later ones cover earlier ones. Without usable frets the painting ends after the nut or
 * label; that exit restores the painter too.
 */
#include "kit/ui/chord_diagram.h"

#include "kit/theme/type_scale.h"

#include <QList>
#include <QPainter>
#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <optional>

namespace {

// All or nothing: a wrong count, or one part that is not an integer, rejects the whole text. Runs
// of spaces act as one separator, so "0  2" still gives two values.
std::optional<QList<int>> numbers(const QString& text, int count)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != count)
        return std::nullopt;
    QList<int> values;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok)
            return std::nullopt;
        values.append(value);
    }
    return values;
}

// Fractions of a pixel are cut off, 11.8 becoming 11, and the size is held at 1 or more because Qt
// rejects a pixel size of zero.
QFont diagramFont(double pixelSize, int weight)
{
    TextStyle style;
    style.weight = weight;
    QFont font = style.font();
    font.setPixelSize(std::max(1, static_cast<int>(pixelSize)));
    return font;
}

} // namespace

void paintChordDiagram(QPainter& painter, const QString& frets, const QString& fingers, int baseFret, int strings,
                       const QRectF& area, const ChordDiagramColours& colours)
{
    // Two strings are the minimum because the string gap divides by strings - 1.
    if (strings < 2 || area.width() <= 0 || area.height() <= 0)
        return;
    const auto fretValues = numbers(frets, strings);
    auto fingerValues = numbers(fingers, strings);
    // Unusable finger text costs just the numbers and bars; the dots are still drawn from the
    // frets.
    if (!fingerValues)
        fingerValues = QList<int>(strings, 0);
    // With at least two strings the parsed list is not empty, so the maximum exists. A shape with
    // every string muted gives 0 rather than -1.
    const int highest = fretValues ? std::max(0, *std::max_element(fretValues->begin(), fretValues->end())) : 0;
    const int rows = std::max(4, highest);

    // Room above for the open and muted marks, at the left for the base-fret label.
    const double markBand = area.height() * 0.12;
    const double labelBand = area.width() * 0.16;
    // The label band is taken off both sides to keep the grid centred: an area 100 wide leaves a
    // grid from 16 to 84, and six strings then stand 13.6 apart.
    const QRectF grid(area.left() + labelBand, area.top() + markBand, area.width() - 2 * labelBand,
                      area.height() - markBand - area.height() * 0.04);
    const double stringGap = grid.width() / (strings - 1);
    const double rowGap = grid.height() / rows;
    // Taking the smaller gap keeps neighbouring dots apart in both directions, as a diameter is
    // 0.72 of it.
    const double dotRadius = std::min(stringGap, rowGap) * 0.36;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen line(colours.ink, 1.5);
    painter.setPen(line);
    for (int s = 0; s < strings; ++s) {
        const double x = grid.left() + s * stringGap;
        painter.drawLine(QPointF(x, grid.top()), QPointF(x, grid.bottom()));
    }
    for (int r = 0; r <= rows; ++r) {
        const double y = grid.top() + r * rowGap;
        painter.drawLine(QPointF(grid.left(), y), QPointF(grid.right(), y));
    }
    if (baseFret <= 1) {
        painter.setPen(QPen(colours.ink, std::max(3.0, rowGap * 0.14), Qt::SolidLine, Qt::FlatCap));
        // The extra 0.75 is half the width of a string line, so the flat-capped nut ends flush
        // with the outer edges of the outermost strings.
        painter.drawLine(QPointF(grid.left() - 0.75, grid.top()), QPointF(grid.right() + 0.75, grid.top()));
    } else {
        // The label ends short of the bars, in a size that fits the band whatever the fret.
        const QString label = QStringLiteral("%1fr").arg(baseFret);
        const double room = std::max(1.0, labelBand - dotRadius - 3);
        QFont font = diagramFont(rowGap * 0.42, 700);
        // Measuring a fixed two-digit text instead of the label itself gives "5fr" and "12fr" the
        // same font size.
        const double wanted = QFontMetricsF(font).horizontalAdvance(QStringLiteral("12fr"));
        if (wanted > room)
            font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * room / wanted)));
        painter.setPen(colours.label);
        painter.setFont(font);
        const QRectF labelBox(area.left(), grid.top(), room, rowGap);
        painter.drawText(labelBox, Qt::AlignRight | Qt::AlignVCenter, label);
    }
    if (!fretValues) {
        painter.restore();
        return;
    }

    const double markSize = std::min(markBand * 0.7, stringGap * 0.6);
    painter.setPen(QPen(colours.ink, 1.5));
    painter.setBrush(Qt::NoBrush);
    for (int s = 0; s < strings; ++s) {
        const QPointF centre(grid.left() + s * stringGap, area.top() + markBand * 0.45);
        const int fret = fretValues->at(s);
        if (fret == 0) {
            painter.drawEllipse(centre, markSize / 2, markSize / 2);
        } else if (fret < 0) {
            const double h = markSize / 2;
            painter.drawLine(centre + QPointF(-h, -h), centre + QPointF(h, h));
            painter.drawLine(centre + QPointF(-h, h), centre + QPointF(h, -h));
        }
    }

    // Bars: one finger on one fret across two or more strings joins its outermost strings.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.dot);
    for (int finger = 1; finger <= 4; ++finger) {
        // The rows reach at least the highest fret, so no fretted string is missed. With frets "1
        // 3 3 2 1 1" and fingers "1 3 4 2 1 1", finger 1 is found on strings 0, 4 and 5 of row 1,
        // and the bar runs from 0 to 5, passing over the strings between. The dots painted later
        // sit on top of it.
        for (int fret = 1; fret <= rows; ++fret) {
            int first = -1, last = -1;
            for (int s = 0; s < strings; ++s) {
                if (fingerValues->at(s) == finger && fretValues->at(s) == fret) {
                    first = first < 0 ? s : first;
                    last = s;
                }
            }
            if (first >= 0 && last > first) {
                const double y = grid.top() + (fret - 0.5) * rowGap;
                painter.drawRoundedRect(QRectF(grid.left() + first * stringGap - dotRadius, y - dotRadius,
                                               (last - first) * stringGap + 2 * dotRadius, 2 * dotRadius),
                                        dotRadius, dotRadius);
            }
        }
    }
    const QFont fingerFont = diagramFont(dotRadius * 1.2, 800);
    for (int s = 0; s < strings; ++s) {
        const int fret = fretValues->at(s);
        if (fret <= 0)
            continue;
        // Fret n is centred between lines n - 1 and n, hence the half row taken off: fret 1 lies
        // at 0.5 row gaps below the top.
        const QPointF centre(grid.left() + s * stringGap, grid.top() + (fret - 0.5) * rowGap);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.dot);
        painter.drawEllipse(centre, dotRadius, dotRadius);
        if (const int finger = fingerValues->at(s); finger > 0) {
            painter.setPen(colours.onDot);
            painter.setFont(fingerFont);
            painter.drawText(QRectF(centre.x() - dotRadius, centre.y() - dotRadius, 2 * dotRadius, 2 * dotRadius),
                             Qt::AlignCenter, QString::number(finger));
        }
    }
    painter.restore();
}
