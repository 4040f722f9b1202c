#pragma once

#include "kit/ui/card.h"

#include <QWidget>

#include <optional>

class IconButton;
class Preferences;
class PracticeStats;
class QVBoxLayout;

inline const QString kPracticeStatsOpenKey = QStringLiteral("studio.practiceStatsOpen");

// Minutes per day as a calendar of weeks: columns of seven 11-px cells with 3-px gaps, the last
// column ending today, as many weeks as fit (4 to 26).
class PracticeHeatmap final : public QWidget
{
    Q_OBJECT
public:
    explicit PracticeHeatmap(PracticeStats& stats, QWidget* parent = nullptr);

    static int weeksFor(int width);
    // The primary colour's opacity of a day's cell; 0 for a day without practice.
    static double cellOpacity(qint64 minutes);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PracticeStats& m_stats;
};

// The collapsible practice summary of the Studio space: days practised of the last seven, the
// streak, and, opened, the heat map and the most practised songs. Absent while nothing was
// practised; the open state is remembered. Parts "practiceStats.header", ".days", ".streak",
// ".expand", ".heatmap", ".song.<i>.title", ".song.<i>.minutes".
class PracticeStatsCard final : public Card
{
    Q_OBJECT
public:
    PracticeStatsCard(PracticeStats& stats, Preferences& preferences, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded.value_or(false); }
    void toggle();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    PracticeStats& m_stats;
    Preferences& m_preferences;
    std::optional<bool> m_expanded;
    bool m_readStarted = false;
    QVBoxLayout* m_column = nullptr;
};
