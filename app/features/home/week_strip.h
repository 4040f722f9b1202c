#pragma once

#include "core/local_date_time.h"
#include "data/repository.h"
#include "features/home/home_card.h"
#include "models/note.h"

class PracticeStats;

// The last seven days: practice minutes, songs changed within 604,800 s and the streak.
struct WeekFigures {
    qint64 minutes = 0;
    int touched = 0;
    int streak = 0;
    bool operator==(const WeekFigures&) const = default;
};
WeekFigures weekFigures(const PracticeStats& stats, const RecordList<Note>& notes, const LocalDateTime& now);

// The week strip; empty while all three figures are 0.
class WeekStrip final : public HomeCard
{
    Q_OBJECT
public:
    explicit WeekStrip(ShellScope& scope, QWidget* parent = nullptr);
    void refresh() override;
};
