#pragma once

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

class QScrollArea;

// The rows of cards cut into rows of columns (indices, left to right).
QList<QList<int>> masonryRows(int cards, int columns);
// The cell of a column: equal shares of width with 10 px between cells.
QRectF masonryCell(double width, int columns, int column, double top, double height);

// Song cards in rows of N equal columns (10 px apart, top-aligned, each card its own height, a
// short last row keeping the column width); one full-width column for N ≤ 1. Cards are made only
// for the rows in view and a screen ahead, and each row is measured as it is made, so a list of
// thousands opens as fast as a short one. Sits in the column of scroller's content.
class MasonryList final : public QWidget
{
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(int index)>;
    MasonryList(QScrollArea* scroller, QWidget* parent = nullptr);

    void setCards(int count, int columns, Factory factory);
    int count() const { return m_count; }
    int columns() const { return m_columns; }
    // The card at index when it has been made; nullptr otherwise.
    QWidget* cardAt(int index) const;
    int builtCount() const;
    // Makes the rows up to and including the card's and scrolls it into view.
    void ensureVisible(int index);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void clear();
    void build(int lastRow);
    void fillView();
    void place();
    double rowTop(int row) const;
    double estimate() const;
    double totalHeight() const;
    int rowCount() const;

    QPointer<QScrollArea> m_scroller;
    int m_count = 0;
    int m_columns = 1;
    Factory m_factory;
    QList<QList<QWidget*>> m_rows; // made rows, in order from the first
    QList<double> m_heights; // measured heights of the made rows
    int m_measuredWidth = -1;
    bool m_filling = false;
};
