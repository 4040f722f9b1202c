#pragma once

#include "features/setlist/gig_agenda.h"

#include <QWidget>

class QScrollArea;

// The totals of completed gigs as a row of cells (icon, value, label). Each cell is as wide as
// the widest value or label plus 12; when the cells do not fit they keep that width and scroll
// sideways, else they share the row. Parts "gigsHub.career.<n>.value" / ".label".
class CareerStrip final : public QWidget
{
    Q_OBJECT
public:
    struct Cell {
        QString icon;
        QString value;
        QString label;
    };

    CareerStrip(const GigTotals& totals, bool showMoney, QWidget* parent = nullptr);

    static QList<Cell> cellsFor(const GigTotals& totals, bool showMoney);
    int cellWidth() const { return m_cellWidth; }
    bool scrolls() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QScrollArea* m_scroll;
    QWidget* m_row;
    int m_cellWidth = 0;
    int m_cells = 0;
};
