#pragma once

#include "core/local_date_time.h"
#include "data/repository.h"
#include "features/home/home_card.h"
#include "models/setlist.h"

// The gig the card shows: an unfinished, dated gig today (days 0) or tomorrow (1), the nearest
// first and the first in stored order among equals.
struct GigDay {
    std::shared_ptr<Setlist> gig;
    qint64 days = 0;
};
std::optional<GigDay> gigDayChoice(const RecordList<Setlist>& gigs, const LocalDateTime& now);

// The gig-day card: on the day of a gig and the day before, the way to its setlist or the stage.
class GigDayCard final : public HomeCard
{
    Q_OBJECT
public:
    explicit GigDayCard(ShellScope& scope, QWidget* parent = nullptr);
    void refresh() override;

private:
    void startShow(const std::shared_ptr<Setlist>& gig);
};
