#pragma once

#include <QImage>

#include <array>

// A shape's coverage (an 8-bit mask) blurred by successive box blurs, each across then down, with
// nothing outside the mask. A wide or tall box is mostly straight: every column (or row) of its
// middle is the same before the blur and after it. Such a run is blurred as the few columns the
// blur needs to see and stands for the rest, so a window-wide header blurs in a fraction of the
// time and memory with the same pixels. Any thread.
class BlurredCoverage
{
public:
    // Whether a straight run may be blurred as a few columns or rows; the whole mask otherwise.
    enum class Runs { shortened, whole };

    BlurredCoverage() = default;
    // boxes: the widths (odd) of the box blurs, in order.
    BlurredCoverage(QImage filled, const std::array<int, 3>& boxes, Runs runs = Runs::shortened);

    // The size of the blurred mask in pixels.
    QSize size() const { return m_size; }
    // The blurred row y, size().width() values, written to out.
    void row(int y, uchar* out) const;
    // The stored row that row y reads (rows that read the same one are equal), and its values.
    int storedRow(int y) const { return m_rows.stored(y); }
    const uchar* storedLine(int y) const { return m_mask.constScanLine(m_rows.stored(y)); }
    // Column x reads stored column x up to kept, kept for the next cut columns, then x - cut.
    int keptColumn() const { return m_columns.kept; }
    int cutColumns() const { return m_columns.cut; }
    // The whole blurred mask (for tests and callers that want the picture itself).
    QImage toImage() const;
    // Bytes held.
    qsizetype bytes() const { return m_mask.sizeInBytes(); }

private:
    // A straight run shortened to one stored line: positions after kept and up to kept + cut read
    // kept; later ones read cut fewer.
    struct Cut
    {
        int kept = 0;
        int cut = 0;
        int stored(int i) const { return i <= kept ? i : i <= kept + cut ? kept : i - cut; }
    };

    QImage m_mask;
    QSize m_size;
    Cut m_columns;
    Cut m_rows;
};
