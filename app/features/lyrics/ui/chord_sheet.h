#pragma once

#include "features/lyrics/ui/chord_chip.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class PressAndHold;
struct ChordToken;

// Inline chord markup shown as a chord sheet: each chord a chip over the word it falls on, words
// wrapping with the width, chords transposed or shown as Nashville numbers. One painted widget
// with a cached layout: each chord's width is measured once per text and size, and changes made
// in one event-loop turn lay out once, before the next paint.
class ChordSheet final : public QWidget
{
    Q_OBJECT
public:
    using ChordTap = std::function<void(int index, const QString& chord)>;
    using LyricLongPress = std::function<void(qsizetype offset)>;

    explicit ChordSheet(QWidget* parent = nullptr);
    ~ChordSheet() override;

    void setText(const QString& text);
    void setTranspose(int semitones);
    void setNashvilleKey(std::optional<QString> key);
    void setOnChordTap(ChordTap onTap);
    void setOnLyricLongPress(LyricLongPress onLongPress);
    // A tap that lands on no chord chip.
    void setOnTapElsewhere(std::function<void()> onTap);
    void setFontSize(double size);
    void setChordSize(std::optional<double> size);
    void setAlign(Qt::Alignment align);

    const QString& text() const { return m_text; }
    // The chord size in use and the height of the chord row above each line of words.
    double effectiveChordSize() const;
    double chordRowHeight() const;

    // Where things stand, for the owner and tests: the chip of chord n (by text order), and the
    // cell of the word whose source offset is given; empty when there is none.
    QRect chordRect(int index) const;
    QRect wordRect(qsizetype sourceOffset) const;
    // The chord shown by chip n.
    QString chordAt(int index) const;
    int chordCount() const;
    // The diagram card shown while the pointer rests on a chip, if any.
    ChordDiagramCard* diagramCard() const { return m_hover.card(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The preferred width: the widest line, at most 640.
    int hintWidth() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Cell {
        int chordIndex = -1;
        QString chord;
        QString text;
        qsizetype sourceOffset = -1;
        bool chipOnly = false; // a chord over blank text
        QSizeF chip;           // measured once per text and size
        double width = 0;      // measured once per text and size
        double textWidth = 0;
        // Placed per width, from the top of its line.
        QRectF rect;
        double textHeight = 0;
    };
    struct Line {
        bool gap = false;
        int chords = 0;
        std::vector<Cell> cells;
        qsizetype start = 0;     // the source offset of the line
        double naturalWidth = 0; // the cells side by side
        // Placed per width, cell rects from the line's own top; only lines an edit touched, or
        // all of them after a change of width or alignment, are placed again.
        int placedWidth = -1;
        int placedRound = -1;
        double top = 0;
        double height = 0; // with the spacing under it
    };
    // A cell found by position, with the line it sits in.
    struct Hit {
        const Line* line = nullptr;
        const Cell* cell = nullptr;
    };

    void invalidate();
    // Sizes changed: the remembered widths no longer hold.
    void invalidateMetrics();
    void ensureMeasured() const;
    // One line's cells, chord indices from 0 and offsets from the line's start.
    Line measureLine(const QList<ChordToken>& tokens) const;
    // The line of text starting at start, from the cache, its chords numbered from firstChord.
    Line lineAt(const QString& text, qsizetype start, int firstChord) const;
    void remeasureChangedLines() const;
    double measured(QHash<QString, double>& cache, const QFontMetricsF& metrics, const QString& text) const;
    void placeLine(Line& line, int width, const QFontMetricsF& metrics) const;
    // Places the lines that need it at the sheet's width and stacks them.
    void ensurePlaced() const;
    double heightAt(double width) const;
    Hit cellAt(const QPointF& pos, bool chipOnly) const;
    static QRectF cellRect(const Line& line, const Cell& cell);
    QRectF chipRect(const Line& line, const Cell& cell) const;
    QFont lyricFont() const;
    double lyricLineHeight() const;
    void onHold();

    QString m_text;
    int m_transpose = 0;
    std::optional<QString> m_nashvilleKey;
    ChordTap m_onChordTap;
    LyricLongPress m_onLyricLongPress;
    std::function<void()> m_onTapElsewhere;
    double m_fontSize = 18;
    std::optional<double> m_chordSize;
    Qt::Alignment m_align = Qt::AlignLeft;

    mutable bool m_measured = false;
    mutable QFont m_measuredFont; // the lyric font the cells were measured in
    // Widths by text, kept across edits: typing changes one line, the rest measure from here.
    mutable QHash<QString, double> m_lyricWidths;
    mutable QHash<QString, double> m_chordWidths;
    mutable double m_metricsScale = 0;
    // The fonts of the measuring pass under way.
    mutable std::optional<QFontMetricsF> m_lyricMetrics;
    mutable std::optional<QFontMetricsF> m_chordMetrics;
    mutable std::vector<Line> m_lines;
    // Measured lines by their text, kept across edits: a keystroke measures only its own line.
    mutable QHash<QString, Line> m_lineCache;
    // The text m_lines were measured from; null when they must be measured whole.
    mutable QString m_measuredText;
    // The lines the last edit replaced: [first, end) in m_lines, and where the old ones ended;
    // end is -1 when the sheet was measured whole.
    mutable std::ptrdiff_t m_editFirst = 0;
    mutable std::ptrdiff_t m_editEnd = -1;
    mutable double m_editOldBottom = 0;
    mutable std::optional<QSize> m_sizeHint;
    // The last heights asked of other widths than placed.
    struct HeightAt {
        int width = -1;
        int height = 0;
    };
    mutable std::array<HeightAt, 4> m_heights{};
    mutable std::size_t m_nextHeight = 0;
    mutable int m_placedWidth = -1; // -1: some line must be placed again
    mutable double m_placedHeight = 0;
    // Bumped when every line must be placed again at the same width (alignment, sizes).
    mutable int m_placeRound = 0;
    // A size change was not announced because the height at the sheet's width held.
    bool m_geometryStale = false;

    PressAndHold* m_hold = nullptr;
    QPointF m_pressAt;
    bool m_pressed = false;
    int m_hoverChord = -1;
    ChordDiagramHover m_hover;
};
