#pragma once

#include <QList>
#include <QWidget>

// Tiles in rows: as many columns as fit tiles at most 132 wide, 8 px apart both ways, each row
// tileHeight tall; takes only the height it needs.
class CompactToolGrid final : public QWidget
{
    Q_OBJECT
public:
    CompactToolGrid(QList<QWidget*> tiles, int tileHeight, QWidget* parent = nullptr);

    static constexpr int kMaxTileWidth = 132;
    static constexpr int kGap = 8;
    int columnsFor(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QWidget*> m_tiles;
    int m_tileHeight;
};
