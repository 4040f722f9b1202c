/*
 * Keeps a long list scrollable while making cards just for the rows reached so far. setCards
 * stores the factory; scrolling, range changes, resizing and showing all lead to fillView, which
 * measures again after a width change, builds missing rows and calls place. Positions and the
 * total height come from m_heights, with a guess for unmade rows, so m_rows and m_heights must
 * grow together and in order from row 0. When the total changes, updateGeometry tells the
 * surrounding layout. Made cards stay until the next setCards.
 */
#include "features/notes/screens/masonry_list.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
constexpr double kGap = 10;
constexpr double kGuess = 150; // a row's height before any row is measured
} // namespace

// Five cards in two columns give [0, 1], [2, 3] and [4]; a column count below one is taken as one.
QList<QList<int>> masonryRows(int cards, int columns)
{
    QList<QList<int>> rows;
    const int n = std::max(1, columns);
    for (int i = 0; i < cards; i += n) {
        QList<int> row;
        for (int j = i; j < std::min(cards, i + n); ++j)
            row << j;
        rows << row;
    }
    return rows;
}

// For a width of 460 and two columns a cell is (460 - 10) / 2 = 225 wide, and column 1 starts at
// 235.
QRectF masonryCell(double width, int columns, int column, double top, double height)
{
    const int n = std::max(1, columns);
    const double cell = (width - kGap * (n - 1)) / n;
    return QRectF(column * (cell + kGap), top, cell, height);
}

MasonryList::MasonryList(QScrollArea* scroller, QWidget* parent) : QWidget(parent), m_scroller(scroller)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (m_scroller) {
        connect(m_scroller->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fillView(); });
        connect(m_scroller->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fillView(); });
    }
}

// The column count is kept at one or more because rowCount and cardAt divide by it. On a hidden
// list fillView returns at once, and the cards are made after showEvent.
void MasonryList::setCards(int count, int columns, Factory factory)
{
    clear();
    m_count = std::max(0, count);
    m_columns = std::max(1, columns);
    m_factory = std::move(factory);
    updateGeometry();
    fillView();
}

// Cards are deleted at once, not through the event loop, so setCards must not be called directly
// from a signal or event handler of one of these cards.
void MasonryList::clear()
{
    for (const auto& row : m_rows)
        for (QWidget* card : row)
            delete card;
    m_rows.clear();
    m_heights.clear();
}

// Division rounded up: 5 cards in 2 columns give (5 + 1) / 2 = 3 rows.
int MasonryList::rowCount() const { return (m_count + m_columns - 1) / m_columns; }

QWidget* MasonryList::cardAt(int index) const
{
    const int row = index / m_columns;
    const int column = index % m_columns;
    if (index < 0 || row >= m_rows.size() || column >= m_rows[row].size())
        return nullptr;
    return m_rows[row][column];
}

int MasonryList::builtCount() const
{
    return std::accumulate(m_rows.begin(), m_rows.end(), 0, [](int n, const auto& row) { return n + int(row.size()); });
}

// The mean height of the measured rows stands in for the unmade ones, so the total shifts as more
// rows are measured.
double MasonryList::estimate() const
{
    if (m_heights.isEmpty())
        return kGuess;
    return std::accumulate(m_heights.begin(), m_heights.end(), 0.0) / m_heights.size();
}

// With measured heights 100 and 120, row 4 starts at 220 + 2 * 10 for the made rows plus 2 * (110
// + 10) for the guessed ones, which is 480.
double MasonryList::rowTop(int row) const
{
    const int made = std::min<int>(row, int(m_heights.size()));
    double top = std::accumulate(m_heights.begin(), m_heights.begin() + made, 0.0) + made * kGap;
    top += (row - made) * (estimate() + kGap);
    return top;
}

// rowTop(rows) counts a gap after the last row, which is taken off here.
double MasonryList::totalHeight() const
{
    const int rows = rowCount();
    return rows == 0 ? 0 : rowTop(rows) - kGap;
}

int MasonryList::heightForWidth(int) const { return int(std::ceil(totalHeight())); }

QSize MasonryList::sizeHint() const { return QSize(460, heightForWidth(460)); }

// Makes all missing rows up to lastRow, since a row's place in m_heights is its number. A row is
// as high as its tallest card.
void MasonryList::build(int lastRow)
{
    const int width = this->width();
    lastRow = std::min(lastRow, rowCount() - 1);
    while (m_rows.size() <= lastRow) {
        const int row = int(m_rows.size());
        QList<QWidget*> cards;
        double height = 0;
        for (int column = 0; column < m_columns; ++column) {
            const int index = row * m_columns + column;
            if (index >= m_count)
                break;
            QWidget* card = m_factory(index);
            card->setParent(this);
            const int cellWidth = int(masonryCell(width, m_columns, column, 0, 0).width());
            const int h = card->hasHeightForWidth() ? card->heightForWidth(cellWidth) : card->sizeHint().height();
            height = std::max(height, double(std::max(h, card->minimumSizeHint().height())));
            // setParent leaves a widget hidden, so the card has to be shown explicitly.
            card->show();
            cards << card;
        }
        m_rows << cards;
        m_heights << height;
    }
}

void MasonryList::fillView()
{
    // m_filling stops a nested call, which a resize or scroll signal could cause while rows are
    // being built. Without a width or while hidden, measuring would give useless heights.
    if (m_filling || m_count == 0 || !m_factory || width() <= 0 || !isVisible())
        return;
    m_filling = true;
    // Taken before measuring again, so that a width change also counts as a change of the total.
    const double before = totalHeight();
    // Made cards were measured for another width: measure again.
    if (m_measuredWidth != width()) {
        m_measuredWidth = width();
        for (int row = 0; row < m_rows.size(); ++row) {
            double height = 0;
            for (int column = 0; column < m_rows[row].size(); ++column) {
                QWidget* card = m_rows[row][column];
                const int cellWidth = int(masonryCell(width(), m_columns, column, 0, 0).width());
                height = std::max(height, double(card->hasHeightForWidth() ? card->heightForWidth(cellWidth)
                                                                           : card->sizeHint().height()));
            }
            m_heights[row] = height;
        }
    }
    double viewTop = 0;
    double viewHeight = 720;
    if (m_scroller && m_scroller->viewport() && m_scroller->viewport()->isAncestorOf(this)) {
        QWidget* viewport = m_scroller->viewport();
        // The list's top in viewport coordinates turns negative when scrolled: at -300 the view
        // starts 300 px down the list.
        viewTop = -mapTo(viewport, QPoint(0, 0)).y();
        viewHeight = viewport->height();
    }
    // Rows starting up to one view height below the visible part are made: scrolled by 300 in a
    // 700 px view, that reaches 1700.
    const double wanted = viewTop + 2 * viewHeight;
    int last = int(m_rows.size()) - 1;
    while (last + 1 < rowCount() && rowTop(last + 1) <= wanted) {
        build(last + 1);
        ++last;
    }
    place();
    // Differences of up to half a pixel are ignored, so rounding doesn't keep asking for a new
    // layout.
    if (std::abs(totalHeight() - before) > 0.5)
        updateGeometry();
    m_filling = false;
}

void MasonryList::place()
{
    for (int row = 0; row < m_rows.size(); ++row) {
        const double top = rowTop(row);
        for (int column = 0; column < m_rows[row].size(); ++column) {
            QWidget* card = m_rows[row][column];
            const QRectF cell = masonryCell(width(), m_columns, column, top, 0);
            const int cellWidth = int(cell.width());
            const int h = card->hasHeightForWidth() ? card->heightForWidth(cellWidth) : card->sizeHint().height();
            card->setGeometry(QRect(int(std::round(cell.x())), int(std::round(top)), cellWidth, h));
        }
    }
}

// Builds every row before the card too, however far down it is. The cards must be placed before
// scrolling, because ensureWidgetVisible goes by their geometry.
void MasonryList::ensureVisible(int index)
{
    if (index < 0 || index >= m_count)
        return;
    build(index / m_columns);
    place();
    updateGeometry();
    if (m_scroller)
        if (QWidget* card = cardAt(index))
            m_scroller->ensureWidgetVisible(card);
}

void MasonryList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fillView();
}

void MasonryList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Waits for the next turn of the event loop, when the surrounding layout has had a chance to
    // set the width.
    QTimer::singleShot(0, this, [this] { fillView(); });
}
