/*
 * Lays out and paints lyrics with chord chips above the words, and turns taps, holds and hovers
 * into callbacks and a hover card. Work runs lazily in two stages: ensureMeasured() parses the
 * text into lines of cells with natural widths, then ensurePlaced() flows those cells into rows at
 * the widget's width and stacks the lines. Changes usually just mark a stage stale, but setText()
 * on a visible, measured sheet runs both at once to learn how little must repaint. Painting and
 * hit tests read the placed lines, while heightAt() answers for other widths from the measured
 * ones. Caches keyed by text keep a keystroke cheap, so whatever changes widths or chord names has
 * to clear them.
 */
#include "features/lyrics/ui/chord_sheet.h"

#include "features/lyrics/chord_markup.h"
#include "kit/ui/press_and_hold.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Added below every line that has cells; a gap line is exactly one font size high and gets none.
constexpr double kLineSpacing = 8;

// Whitespace alone counts as blank: a chord over it becomes a chip with no lyric, and a hold on it
// does nothing.
bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

// A keystroke in a long lyric leaves tens of thousands of characters alike on either side of it:
// they are compared a block at a time, then the differing block character by character.
constexpr qsizetype kBlock = 256;

// Requires most to be no larger than either length, since neither loop checks the views' ends.
// With most = 600, blocks are tried at 0 and 256; a third would end at 768, so the characters from
// 512 on are compared singly.
qsizetype commonPrefix(QStringView a, QStringView b, qsizetype most)
{
    qsizetype same = 0;
    while (same + kBlock <= most && std::memcmp(a.data() + same, b.data() + same, kBlock * sizeof(QChar)) == 0)
        same += kBlock;
    return std::mismatch(a.begin() + same, a.begin() + most, b.begin() + same).first - a.begin();
}

// Mirrors commonPrefix() from the end. The caller lowers most by the prefix already matched, so
// the two stretches cannot overlap: from "aa" to "aaa" the prefix is 2, which leaves 0 for the
// suffix and makes the change one character inserted at 2.
qsizetype commonSuffix(QStringView a, QStringView b, qsizetype most)
{
    qsizetype same = 0;
    while (same + kBlock <= most
           && std::memcmp(a.data() + a.size() - same - kBlock, b.data() + b.size() - same - kBlock, kBlock * sizeof(QChar)) == 0)
        same += kBlock;
    return std::mismatch(a.rbegin() + same, a.rbegin() + most, b.rbegin() + same).first - a.rbegin();
}

} // namespace

ChordSheet::ChordSheet(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chordSheet"));
    // Without tracking, move events come only while a button is down, and the hover card and the
    // cursor would not follow the pointer.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Qt layouts consult heightForWidth() only when the policy says so; the wrapped rows make the
    // height depend on the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_hold = new PressAndHold(this, [this] { onHold(); });
    followTheme(this, [this] { invalidateMetrics(); });
}

ChordSheet::~ChordSheet() = default;

void ChordSheet::setText(const QString& text)
{
    if (text == m_text)
        return;
    // With nothing measured, or the sheet not visible, there is no old picture worth comparing
    // with, so the work is left to the next layout or paint.
    if (!m_measured || !isVisible()) {
        m_text = text;
        invalidate();
        return;
    }
    // The old lines must have current tops before the text changes: remeasureChangedLines() reads
    // the replaced lines' bottom from them, and the old height is compared below.
    ensurePlaced();
    const double heightBefore = m_placedHeight;
    const int hintBefore = hintWidth();
    m_text = text;
    m_measured = false;
    m_placedWidth = -1;
    m_heights.fill({});
    m_sizeHint.reset();
    m_hover.remove();
    m_hoverChord = -1;
    ensurePlaced();
    // A keystroke rarely changes the sheet's height at its width, and the columns that hold a
    // sheet lay it out by that height: then a repaint, not a layout of the whole page.
    const int hintAfter = hintWidth();
    // Heights compare after rounding up, as heightForWidth() reports them. A changed hint width
    // matters only when the old or the new one exceeds the present width: at 320 wide, going from
    // 300 to 310 asks for no layout, going from 300 to 330 does.
    if (std::ceil(m_placedHeight) != std::ceil(heightBefore)
        || (hintAfter != hintBefore && std::max(hintBefore, hintAfter) > width()))
        updateGeometry();
    else
        m_geometryStale = true;
    // Only the edited lines repaint, and what lies below them when they changed height.
    if (m_editEnd < 0) {
        // A negative end means the whole text was measured again, so no range of edited lines is
        // known.
        update();
        return;
    }
    const double top = m_editFirst < std::ptrdiff_t(m_lines.size()) ? m_lines[std::size_t(m_editFirst)].top : m_placedHeight;
    const double bottom = m_editEnd > m_editFirst ? m_lines[std::size_t(m_editEnd - 1)].top + m_lines[std::size_t(m_editEnd - 1)].height : top;
    // When the edited lines still end where the old ones did, nothing below has moved and the
    // strip stops there. Otherwise it runs to the lowest of the old height, the new height and the
    // widget's bottom, so that rows left behind by a shrinking sheet are wiped too.
    const double end = bottom == m_editOldBottom ? bottom : std::max({m_placedHeight, heightBefore, double(height())});
    update(QRectF(0, top, width(), end - top).toAlignedRect());
}

void ChordSheet::setTranspose(int semitones)
{
    if (semitones == m_transpose)
        return;
    m_transpose = semitones;
    // Cached lines hold chord names already transposed, yet their key is the source text alone, so
    // they cannot be reused. Clearing m_measuredText makes the next pass rebuild all lines instead
    // of only those whose text differs. The width tables stay, being keyed by the displayed text.
    m_lineCache.clear();
    m_measuredText = QString();
    invalidate();
}

void ChordSheet::setNashvilleKey(std::optional<QString> key)
{
    if (key == m_nashvilleKey)
        return;
    // The key shapes the parsed chord names just as the transposition does, so the same two things
    // are dropped.
    m_nashvilleKey = std::move(key);
    m_lineCache.clear();
    m_measuredText = QString();
    invalidate();
}

void ChordSheet::setOnChordTap(ChordTap onTap)
{
    m_onChordTap = std::move(onTap);
    update();
}

void ChordSheet::setOnLyricLongPress(LyricLongPress onLongPress) { m_onLyricLongPress = std::move(onLongPress); }

void ChordSheet::setOnTapElsewhere(std::function<void()> onTap) { m_onTapElsewhere = std::move(onTap); }

void ChordSheet::setFontSize(double size)
{
    if (size == m_fontSize)
        return;
    m_fontSize = size;
    invalidateMetrics();
}

void ChordSheet::setChordSize(std::optional<double> size)
{
    if (size == m_chordSize)
        return;
    m_chordSize = size;
    invalidateMetrics();
}

void ChordSheet::setAlign(Qt::Alignment align)
{
    m_align = align & Qt::AlignHorizontal_Mask;
    // Alignment moves cells sideways but changes no width or height, so the measurements and known
    // heights stay. The new round number makes ensurePlaced() place each line again although the
    // width is the same.
    ++m_placeRound;
    m_placedWidth = -1;
    update();
}

// An explicit size is used as given; only the derived one is clamped. A font size of 16 gives 8,
// raised to 12.5; 40 gives 20; 500 gives 250, lowered to 200.
double ChordSheet::effectiveChordSize() const
{
    return m_chordSize ? *m_chordSize : std::clamp(0.5 * m_fontSize, 12.5, 200.0);
}

// The space kept above the words, at least one and a half font sizes and enough for the chord text
// plus padding. At font size 16 and text scale 1, c is 12.5 and both sides come to 24; at font
// size 30 the first wins, 45 against 28. Only the chord text's share grows with the text scale.
double ChordSheet::chordRowHeight() const
{
    const double c = effectiveChordSize();
    return std::max(1.5 * m_fontSize, 1.2 * c * textScaleFactor() + 0.4 * c + 4);
}

QFont ChordSheet::lyricFont() const
{
    TextStyle style = themeOf(this).text.bodyLarge;
    style.size = m_fontSize * textScaleFactor();
    return style.font();
}

double ChordSheet::lyricLineHeight() const { return 1.3 * m_fontSize * textScaleFactor(); }

// Keeps the width and line caches, so it suits a change of text. Callers that change what a cached
// line contains must clear those caches first.
void ChordSheet::invalidate()
{
    // Measuring waits for the next layout or paint, so a burst of changes lays out once.
    m_measured = false;
    m_placedWidth = -1;
    m_heights.fill({});
    m_sizeHint.reset();
    m_hover.remove();
    m_hoverChord = -1;
    // The updateGeometry() below makes up for any layout request that setText() held back.
    m_geometryStale = false;
    updateGeometry();
    update();
}

// For changes of font, size or theme: every stored width may be wrong, and so may the lines built
// from them.
void ChordSheet::invalidateMetrics()
{
    m_lyricWidths.clear();
    m_chordWidths.clear();
    m_lineCache.clear();
    m_measuredText = QString();
    invalidate();
}

// The caller must pair each cache with the metrics it was filled from, as the key is the text
// alone. The value is returned from the local, not through the table, which may just have been
// emptied.
double ChordSheet::measured(QHash<QString, double>& cache, const QFontMetricsF& metrics, const QString& text) const
{
    if (const auto found = cache.constFind(text); found != cache.constEnd())
        return *found;
    // Every keystroke leaves a word behind; a long session must not grow the table without end.
    if (cache.size() > 20000)
        cache.clear();
    const double width = metrics.horizontalAdvance(text);
    cache.insert(text, width);
    return width;
}

// Turns one line's tokens into cells whose chord indices count from 0 within the line and whose
// offsets are those of the parsed text. Callers shift both to their place in the whole song.
ChordSheet::Line ChordSheet::measureLine(const QList<ChordToken>& tokens) const
{
    Line line;
    // A single empty token without a chord is an empty line: it gets no cells, only the height of
    // a gap.
    if (tokens.size() == 1 && !tokens[0].chord && tokens[0].text.isEmpty()) {
        line.gap = true;
        return line;
    }
    const double c = effectiveChordSize();
    // Resolving a font costs more than measuring a line: both are made once per measuring pass.
    if (!m_lyricMetrics)
        m_lyricMetrics.emplace(lyricFont());
    if (!m_chordMetrics)
        m_chordMetrics.emplace(chord_chip::font(c));
    const QFontMetricsF& lyric = *m_lyricMetrics;
    const QFontMetricsF& chordText = *m_chordMetrics;
    for (const ChordToken& token : tokens) {
        Cell cell;
        cell.text = token.text;
        cell.sourceOffset = token.sourceOffset;
        if (token.chord) {
            cell.chordIndex = line.chords++;
            cell.chord = *token.chord;
            const double chordWidth = measured(m_chordWidths, chordText, cell.chord);
            cell.chip = chord_chip::sizeFor(chordWidth, chordText.height(), c);
            cell.chipOnly = isBlank(token.text);
        }
        if (cell.chipOnly) {
            cell.width = cell.chip.width() + 0.5 * c;
        } else {
            cell.textWidth = measured(m_lyricWidths, lyric, cell.text);
            // A word under a chord is widened so that neighbouring chips do not collide. With c =
            // 12.5 the extra is 28 + 3 = 31, so a chord text 10 wide asks for 41, and a word 20
            // wide takes 41 while one 60 wide keeps 60.
            const double minimum = token.chord ? measured(m_chordWidths, chordText, cell.chord) + 2.24 * c + 3 : 0.0;
            cell.width = std::max(minimum, cell.textWidth);
        }
        line.naturalWidth += cell.width;
        line.cells.push_back(cell);
    }
    return line;
}

// The cache holds each distinct line as if it began the song, so a repeated chorus line is parsed
// once. The copy is then moved: with start 100 and firstChord 4, a cell at offset 7 with chord 0
// becomes offset 107 with chord 4. Text must hold no line break, since only the first parsed line
// is kept.
ChordSheet::Line ChordSheet::lineAt(const QString& text, qsizetype start, int firstChord) const
{
    auto found = m_lineCache.constFind(text);
    if (found == m_lineCache.constEnd())
        found = m_lineCache.insert(text, measureLine(parseChordPro(text, m_transpose, m_nashvilleKey).first()));
    Line line = *found;
    line.start = start;
    for (Cell& cell : line.cells) {
        if (cell.sourceOffset >= 0)
            cell.sourceOffset += start;
        if (cell.chordIndex >= 0)
            cell.chordIndex += firstChord;
    }
    return line;
}

void ChordSheet::ensureMeasured() const
{
    if (m_measured)
        return;
    m_measured = true;
    // Only remeasureChangedLines() sets an end again; any other way through leaves -1, which
    // setText() reads as "repaint everything".
    m_editEnd = -1;
    m_lyricMetrics.reset();
    m_chordMetrics.reset();
    const QFont font = lyricFont();
    // Compared here as well as on change events, so that a new text scale or font drops the widths
    // however it came about.
    if (m_metricsScale != textScaleFactor() || font != m_measuredFont) {
        m_metricsScale = textScaleFactor();
        m_measuredFont = font;
        m_lyricWidths.clear();
        m_chordWidths.clear();
        m_lineCache.clear();
        m_measuredText = QString();
    }
    // Once "\r" is normalised the offsets shift; such text (pasted, rarely typed) is parsed whole.
    if (m_text.contains(u'\r')) {
        m_lines.clear();
        // A null measured text keeps the next pass from comparing against these lines, whose
        // offsets do not match the raw text.
        m_measuredText = QString();
        int nextChord = 0;
        for (const QList<ChordToken>& tokens : parseChordPro(m_text, m_transpose, m_nashvilleKey)) {
            Line line = measureLine(tokens);
            for (Cell& cell : line.cells)
                if (cell.chordIndex >= 0)
                    cell.chordIndex += nextChord;
            nextChord += line.chords;
            m_lines.push_back(std::move(line));
        }
        return;
    }
    // Every keystroke leaves a line behind; a long session must not grow the table without end.
    if (m_lineCache.size() > 2 * qsizetype(m_lines.size()) + 1000)
        m_lineCache.clear();
    // An edit can be narrowed down only when the lines on hand belong to m_measuredText.
    if (!m_measuredText.isNull() && !m_lines.empty()) {
        remeasureChangedLines();
    } else {
        m_lines.clear();
        int nextChord = 0;
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = m_text.indexOf(u'\n', start);
            Line line = lineAt(m_text.mid(start, (end < 0 ? m_text.size() : end) - start), start, nextChord);
            nextChord += line.chords;
            m_lines.push_back(std::move(line));
            if (end < 0)
                break;
            start = end + 1;
        }
    }
    m_measuredText = m_text;
}

void ChordSheet::remeasureChangedLines() const
{
    // Only the lines between the unchanged start and the unchanged end of the text are measured
    // again; the lines after them move by the change in length and in chord count.
    const QStringView before(m_measuredText);
    const QStringView after(m_text);
    const qsizetype shortest = std::min(before.size(), after.size());
    const qsizetype prefix = commonPrefix(before, after, shortest);
    const qsizetype suffix = commonSuffix(before, after, shortest - prefix);
    // The edit may begin inside a line, so it is widened back to that line's start. The zero case
    // stands apart because lastIndexOf() takes -1 as "from the last character" and would find the
    // wrong break.
    const qsizetype lineStart = prefix == 0 ? 0 : before.lastIndexOf(u'\n', prefix - 1) + 1;
    // Lines know where they start: the edited one is found without counting breaks.
    const auto firstLine = std::size_t(std::partition_point(m_lines.begin(), m_lines.end(),
                                           [&](const Line& line) { return line.start < lineStart; })
        - m_lines.begin());
    const qsizetype oldChangeEnd = before.size() - suffix;
    const qsizetype newChangeEnd = after.size() - suffix;
    // The breaks inside the changed stretch tell how many lines it covers, before and after.
    // Joining "one\ntwo" into "onetwo" has prefix 3 and suffix 3: the old stretch "one\n" holds
    // one break, the new "one" none, so two lines are replaced by one.
    const std::size_t oldLast = firstLine + std::size_t(before.mid(lineStart, oldChangeEnd - lineStart).count(u'\n'));
    const std::size_t newLast = firstLine + std::size_t(after.mid(lineStart, newChangeEnd - lineStart).count(u'\n'));

    int nextChord = 0;
    if (firstLine > 0) {
        // Walks back from the line before the edit to the nearest chord; its index plus one
        // numbers the first chord of the edited lines. With no chord before, numbering starts at
        // 0.
        for (auto line = m_lines.rbegin() + std::ptrdiff_t(m_lines.size() - firstLine); line != m_lines.rend(); ++line)
            if (line->chords > 0) {
                for (auto cell = line->cells.rbegin(); cell != line->cells.rend(); ++cell)
                    if (cell->chordIndex >= 0) {
                        nextChord = cell->chordIndex + 1;
                        break;
                    }
                break;
            }
    }
    int oldChords = 0;
    for (std::size_t i = firstLine; i <= oldLast && i < m_lines.size(); ++i)
        oldChords += m_lines[i].chords;

    std::vector<Line> changed;
    int newChords = 0;
    qsizetype start = lineStart;
    for (std::size_t i = firstLine; i <= newLast; ++i) {
        const qsizetype end = m_text.indexOf(u'\n', start);
        Line line = lineAt(m_text.mid(start, (end < 0 ? m_text.size() : end) - start), start, nextChord + newChords);
        newChords += line.chords;
        changed.push_back(std::move(line));
        start = end + 1;
    }
    const auto first = m_lines.begin() + std::ptrdiff_t(firstLine);
    const auto last = m_lines.begin() + std::ptrdiff_t(std::min(oldLast + 1, m_lines.size()));
    m_editFirst = std::ptrdiff_t(firstLine);
    m_editEnd = std::ptrdiff_t(firstLine + changed.size());
    // Must be read before the erase, while the replaced lines still carry their old placement.
    m_editOldBottom = last != first ? (last - 1)->top + (last - 1)->height : -1;
    const auto next = m_lines.erase(first, last);
    const auto inserted = m_lines.insert(next, std::make_move_iterator(changed.begin()), std::make_move_iterator(changed.end()));
    const qsizetype shift = after.size() - before.size();
    const int chordShift = newChords - oldChords;
    if (shift == 0 && chordShift == 0)
        return;
    // The elements of changed were moved from, but its size still holds, so this starts at the
    // first untouched line. If one edited line gains a chord, the later chord 5 becomes 6. Their
    // placement stays valid; ensurePlaced() only gives them new tops.
    for (auto line = inserted + std::ptrdiff_t(changed.size()); line != m_lines.end(); ++line) {
        line->start += shift;
        for (Cell& cell : line->cells) {
            if (cell.sourceOffset >= 0)
                cell.sourceOffset += shift;
            if (cell.chordIndex >= 0)
                cell.chordIndex += chordShift;
        }
    }
}

// Sets each cell's rectangle relative to the line's own top, so a line that merely moves down need
// not be placed again. A line of one row at font size 16 and scale 1 is 24 + 20.8 + 8 = 52.8 high
// when it has words, chord or not.
void ChordSheet::placeLine(Line& line, int width, const QFontMetricsF& metrics) const
{
    line.placedWidth = width;
    line.placedRound = m_placeRound;
    if (line.gap) {
        line.height = m_fontSize;
        return;
    }
    const double row = chordRowHeight();
    const double lineHeight = lyricLineHeight();
    // Flow the cells into rows, then shift each row after the alignment.
    double y = 0;
    std::size_t rowStart = 0;
    double x = 0, rowHeight = 0;
    auto closeRow = [&](std::size_t end) {
        const double used = x;
        double shift = 0;
        // With a width of 100, cells 60, 30 and 40 wide break before the third. The first row uses
        // 90, so it shifts by 5 when centred and by 10 when right-aligned. The shift never goes
        // below 0.
        if (m_align & Qt::AlignHCenter)
            shift = std::max(0.0, (width - used) / 2);
        else if (m_align & Qt::AlignRight)
            shift = std::max(0.0, width - used);
        for (std::size_t i = rowStart; i < end; ++i)
            line.cells[i].rect.translate(shift, 0);
        y += rowHeight;
        rowStart = end;
        x = 0;
        rowHeight = 0;
    };
    for (std::size_t i = 0; i < line.cells.size(); ++i) {
        Cell& cell = line.cells[i];
        const double w = std::min(cell.width, std::max(1.0, double(width)));
        // The first cell of a row never breaks, so one wider than the sheet takes the full width
        // and wraps its text inside. The 0.01 absorbs rounding in the summed widths.
        if (x > 0 && x + w > width + 0.01)
            closeRow(i);
        double h = cell.chip.height();
        if (!cell.chipOnly) {
            // The box is made practically endless in height so that the wrapped text alone decides
            // it; 1.3 matches the spacing of a single lyric line.
            cell.textHeight = cell.width > width
                ? metrics.boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, cell.text).height() * 1.3
                : lineHeight;
            h = row + cell.textHeight;
        }
        cell.rect = QRectF(x, y, w, h);
        x += w;
        rowHeight = std::max(rowHeight, h);
    }
    closeRow(line.cells.size());
    line.height = y + kLineSpacing;
}

void ChordSheet::ensurePlaced() const
{
    if (m_measured && m_placedWidth == width())
        return;
    ensureMeasured();
    const int w = width();
    std::optional<QFontMetricsF> metrics;
    double y = 0;
    for (Line& line : m_lines) {
        // Lines kept through an edit are skipped when their width and round still match, so a
        // keystroke flows only the new ones. All tops are summed again regardless.
        if (line.placedWidth != w || line.placedRound != m_placeRound) {
            if (!metrics)
                metrics.emplace(lyricFont());
            placeLine(line, w, *metrics);
        }
        line.top = y;
        y += line.height;
    }
    m_placedHeight = y;
    m_placedWidth = w;
}

// Row breaks and heights must match placeLine() step for step; otherwise a layout would reserve a
// different height from the one painted. Alignment is left out because it does not affect height.
double ChordSheet::heightAt(double width) const
{
    // place()'s flow without rects or copies: layouts ask heights more often than anything paints.
    ensureMeasured();
    const double row = chordRowHeight();
    const double lineHeight = lyricLineHeight();
    const QFontMetricsF metrics(lyricFont());
    double y = 0;
    for (const Line& line : m_lines) {
        if (line.gap) {
            y += m_fontSize;
            continue;
        }
        double x = 0, rowHeight = 0;
        for (const Cell& cell : line.cells) {
            const double w = std::min(cell.width, std::max(1.0, width));
            if (x > 0 && x + w > width + 0.01) {
                y += rowHeight;
                x = 0;
                rowHeight = 0;
            }
            double h = cell.chip.height();
            if (!cell.chipOnly) {
                h = row + (cell.width > width
                        ? metrics.boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, cell.text).height() * 1.3
                        : lineHeight);
            }
            x += w;
            rowHeight = std::max(rowHeight, h);
        }
        y += rowHeight + kLineSpacing;
    }
    return y;
}

int ChordSheet::heightForWidth(int w) const
{
    if (m_measured && w == m_placedWidth)
        return static_cast<int>(std::ceil(m_placedHeight));
    // A page's layout pass asks a few widths in turn (the hint's, the column's, with and without
    // a scroll bar), each several times: one remembered width would be flowed again at each turn.
    if (!m_measured)
        m_heights.fill({});
    for (const HeightAt& known : m_heights)
        if (known.width == w)
            return known.height;
    const int height = static_cast<int>(std::ceil(heightAt(w)));
    // The slots are filled in turn, so when all are taken the oldest answer is replaced.
    m_heights[m_nextHeight] = {w, height};
    m_nextHeight = (m_nextHeight + 1) % m_heights.size();
    return height;
}

QSize ChordSheet::sizeHint() const
{
    if (m_measured && m_sizeHint)
        return *m_sizeHint;
    const int w = hintWidth();
    m_sizeHint = QSize(w, heightForWidth(w));
    return *m_sizeHint;
}

// The widest unwrapped line, rounded up and capped at 640: 301.2 gives 302, 812.3 gives 640.
// Longer lines wrap unless the layout offers more room.
int ChordSheet::hintWidth() const
{
    ensureMeasured();
    double widest = 0;
    for (const Line& line : m_lines)
        widest = std::max(widest, line.naturalWidth);
    return static_cast<int>(std::ceil(std::min(widest, 640.0)));
}

QSize ChordSheet::minimumSizeHint() const { return {0, 0}; }

QRectF ChordSheet::cellRect(const Line& line, const Cell& cell) { return cell.rect.translated(0, line.top); }

QRectF ChordSheet::chipRect(const Line& line, const Cell& cell) const
{
    return QRectF(cellRect(line, cell).topLeft(), cell.chip);
}

QRect ChordSheet::chordRect(int index) const
{
    ensurePlaced();
    for (const Line& line : m_lines)
        for (const Cell& cell : line.cells)
            if (cell.chordIndex == index)
                return chipRect(line, cell).toAlignedRect();
    return {};
}

// Matches the offset at which a cell's text starts, not one inside it, and leaves out the chord
// row above the word. A chord without a lyric is not found.
QRect ChordSheet::wordRect(qsizetype sourceOffset) const
{
    ensurePlaced();
    for (const Line& line : m_lines)
        for (const Cell& cell : line.cells)
            if (!cell.chipOnly && cell.sourceOffset == sourceOffset)
                return cellRect(line, cell).adjusted(0, chordRowHeight(), 0, 0).toAlignedRect();
    return {};
}

QString ChordSheet::chordAt(int index) const
{
    ensureMeasured();
    for (const Line& line : m_lines)
        for (const Cell& cell : line.cells)
            if (cell.chordIndex == index)
                return cell.chord;
    return {};
}

int ChordSheet::chordCount() const
{
    ensureMeasured();
    int count = 0;
    for (const Line& line : m_lines)
        count += line.chords;
    return count;
}

// With chipOnly it finds chips, otherwise the lyric part below the chord row. The pointers lead
// into m_lines and last only until the text is measured again, so callers copy what they need
// before running a callback.
ChordSheet::Hit ChordSheet::cellAt(const QPointF& pos, bool chipOnly) const
{
    ensurePlaced();
    for (const Line& line : m_lines) {
        if (pos.y() < line.top || pos.y() >= line.top + line.height)
            continue;
        for (const Cell& cell : line.cells) {
            if (chipOnly) {
                if (cell.chordIndex >= 0 && chipRect(line, cell).contains(pos))
                    return {&line, &cell};
            } else if (!cell.chipOnly && cellRect(line, cell).adjusted(0, chordRowHeight(), 0, 0).contains(pos)) {
                return {&line, &cell};
            }
        }
    }
    return {};
}

void ChordSheet::paintEvent(QPaintEvent* event)
{
    ensurePlaced();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = lyricFont();
    const double row = chordRowHeight();
    const double c = effectiveChordSize();
    const QColor ink = coloursOf(this).onSurface;
    const QRectF dirty = event->rect();
    // The lines are stacked top to bottom: start at the first one reaching into the dirty area.
    auto line = std::partition_point(m_lines.begin(), m_lines.end(),
        [&](const Line& l) { return l.top + l.height <= dirty.top(); });
    for (; line != m_lines.end() && line->top < dirty.bottom(); ++line) {
        for (const Cell& cell : line->cells) {
            const QRectF rect = cellRect(*line, cell);
            if (!rect.intersects(dirty))
                continue;
            if (!cell.chipOnly && !cell.text.isEmpty()) {
                painter.setFont(font);
                painter.setPen(ink);
                const QRectF textBox(rect.left(), rect.top() + row, rect.width(), cell.textHeight);
                painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, cell.text);
            }
            if (cell.chordIndex >= 0)
                chord_chip::paint(painter, chipRect(*line, cell), cell.chord, c, coloursOf(this).primary);
        }
    }
}

void ChordSheet::resizeEvent(QResizeEvent*)
{
    m_placedWidth = -1;
    // Sizes skipped while typing held for the old width only: let the layout ask again.
    if (m_geometryStale) {
        m_geometryStale = false;
        updateGeometry();
    }
}

void ChordSheet::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressAt = event->position();
        m_pressed = true;
    }
}

void ChordSheet::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    const Cell* pressed = cellAt(m_pressAt, true).cell;
    // Copied out because the callback below may change the text and with it the cells.
    const int pressedIndex = pressed ? pressed->chordIndex : -1;
    const QString chord = pressed ? pressed->chord : QString();
    const Cell* released = cellAt(event->position(), true).cell;
    // A chord tap needs press and release on the same chip. A tap elsewhere needs both off any
    // chip and the release inside the sheet, so sliding onto or off a chip does neither.
    if (pressedIndex >= 0 && released && released->chordIndex == pressedIndex && m_onChordTap)
        m_onChordTap(pressedIndex, chord);
    else if (pressedIndex < 0 && !released && rect().contains(event->position().toPoint()) && m_onTapElsewhere)
        m_onTapElsewhere();
}

void ChordSheet::onHold()
{
    // The hold swallows the release, so no tap follows it.
    m_pressed = false;
    // Looks at words only, at the place of the press. A word that carries a chord acts as a tap on
    // that chord; one without reports its source offset.
    const Cell* cell = cellAt(m_pressAt, false).cell;
    if (!cell || isBlank(cell->text))
        return;
    if (cell->chordIndex >= 0) {
        if (m_onChordTap) {
            const int index = cell->chordIndex;
            const QString chord = cell->chord;
            m_onChordTap(index, chord);
        }
    } else if (m_onLyricLongPress && cell->sourceOffset >= 0) {
        m_onLyricLongPress(cell->sourceOffset);
    }
}

void ChordSheet::mouseMoveEvent(QMouseEvent* event)
{
    // Copies, not pointers: showing the card may lay the window out again.
    const Hit chip = cellAt(event->position(), true);
    const int index = chip.cell ? chip.cell->chordIndex : -1;
    const QRect rect = chip.cell ? chipRect(*chip.line, *chip.cell).toAlignedRect() : QRect();
    const QString chord = chip.cell ? chip.cell->chord : QString();
    setCursor(index >= 0 && m_onChordTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Moves within one chip, or between places without any, leave the card as it is instead of
    // showing it afresh.
    if (index == m_hoverChord)
        return;
    m_hover.remove();
    m_hoverChord = index;
    if (index >= 0)
        m_hover.show(this, rect, chord);
}

void ChordSheet::leaveEvent(QEvent*)
{
    m_hover.remove();
    // Forgetting the chord lets the card appear again when the pointer returns to the same chip.
    m_hoverChord = -1;
}

void ChordSheet::hideEvent(QHideEvent*)
{
    m_hover.remove();
    m_hoverChord = -1;
}

bool ChordSheet::event(QEvent* event)
{
    // Under the application's style sheet every re-parenting restyles the sheet; the cells are
    // measured in the theme's font, so only a change of that font measures them again.
    if ((event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        && !(m_measured && m_measuredFont == lyricFont()))
        invalidate();
    return QWidget::event(event);
}
