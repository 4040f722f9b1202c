/*
 * Lays a fixed set of tiles out in equal columns whose count comes from the width, so the height
 * follows from the width.
 */
#include "features/tools/screens/compact_tool_grid.h"

#include <cmath>

CompactToolGrid::CompactToolGrid(QList<QWidget*> tiles, int tileHeight, QWidget* parent)
    : QWidget(parent)
    , m_tiles(std::move(tiles))
    , m_tileHeight(tileHeight)
{
    for (QWidget* tile : m_tiles)
        tile->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int CompactToolGrid::columnsFor(int width) const
{
    // Rounds up, so 600 px gives ceil(600 / 140) = 5 columns.
    return std::max(1, int(std::ceil(double(width) / (kMaxTileWidth + kGap))));
}

int CompactToolGrid::heightForWidth(int width) const
{
    const int rows = (int(m_tiles.size()) + columnsFor(width) - 1) / columnsFor(width);
    // No tiles gives 0 rows, and the guard keeps the height from becoming minus one gap.
    return rows == 0 ? 0 : rows * m_tileHeight + (rows - 1) * kGap;
}

QSize CompactToolGrid::sizeHint() const { return {600, heightForWidth(600)}; }

QSize CompactToolGrid::minimumSizeHint() const { return {kMaxTileWidth, m_tiles.isEmpty() ? 0 : m_tileHeight}; }

void CompactToolGrid::resizeEvent(QResizeEvent*)
{
    const int columns = columnsFor(width());
    const double tileWidth = (width() - (columns - 1) * kGap) / double(columns);
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / columns, column = i % columns;
        const int x = int(std::lround(column * (tileWidth + kGap)));
        // Both edges are rounded from the exact position, so rounding errors do not add up across
        // a row and the last column ends at the full width.
        const int right = int(std::lround(column * (tileWidth + kGap) + tileWidth));
        m_tiles[i]->setGeometry(x, row * (m_tileHeight + kGap), right - x, m_tileHeight);
    }
}
