#pragma once

#include "core/local_date_time.h"
#include "features/home/home_card.h"

#include <QColor>
#include <QList>

#include <functional>
#include <optional>

// The figures of the "At a glance" grid, counted at each build of Home.
struct OverviewCounts {
    int songs = 0;
    int inProgress = 0;
    int covers = 0;
    int demos = 0;
    int layers = 0;
    int memos = 0;
    int words = 0;
    int toolsTried = 0;
    int toolCount = 0; // tools in the registry
    int gigs = 0;
    int gigsPlayed = 0;
    std::optional<qint64> daysToNextGig{}; // calendar days from today to the next gig on or after it
    double earned = 0;
    double owed = 0;
};
OverviewCounts overviewCounts(const ShellScope& scope, int toolsTried, const LocalDateTime& now);

// One tile: songs always first, then the three heaviest of the others (ties keep table order).
struct StatTile {
    QString id; // "songs", "studio", "memos", "words", "tools", "gigs", "money"
    QString icon;
    std::function<QColor()> accent;
    QString value;
    QString label;
    QString detail;
    QString spoken;
    int space = 0; // the space the tile opens
};
QList<StatTile> overviewTiles(const OverviewCounts& counts);

// 9999, then "10.0k" … "100.0k" below 100,000, then "100k".
QString compactCount(qint64 n);

// "At a glance": four stat tiles in one row from 560 px, else two rows of two.
class OverviewGrid final : public HomeCard
{
    Q_OBJECT
public:
    explicit OverviewGrid(ShellScope& scope, QWidget* parent = nullptr);
    void setToolsTried(int toolsTried);
    void refresh() override;
    bool isOneRow() const { return m_oneRow; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layTiles();

    int m_toolsTried = 0;
    bool m_oneRow = true;
    QList<QWidget*> m_tiles;
    QWidget* m_grid = nullptr;
};
