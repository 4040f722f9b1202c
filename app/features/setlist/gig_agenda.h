#pragma once

#include "data/repository.h"
#include "features/setlist/setlist_figures.h"
#include "models/setlist.h"

#include <QDate>
#include <QString>

#include <optional>

// The Gigs space's view of the gigs for a given today: their order, time groups, what is coming
// up, the next gig and the totals of completed gigs. Pure; the caller passes today.

enum class GigFilter { all, upcoming, completed };

// Open and undated, or open and dated today or later.
bool isComingUp(const Setlist& gig, const QDate& today);
// 0 open from today on, 1 open undated, 2 open past, 3 finished.
int gigRank(const Setlist& gig, const QDate& today);
// "Completed", "No date yet", "Past", "This week", "This month" or "Later".
QString gigBucket(const Setlist& gig, const QDate& today);

// By rank; within a rank soonest first (0), stored order (1), most recent first (2), or oldest
// first with the undated after the dated in stored order (3). Stable, so the same gigs always
// come out in the same order.
RecordList<Setlist> orderGigs(RecordList<Setlist> gigs, const QDate& today);
// The ordered gigs that the filter keeps.
RecordList<Setlist> filterGigs(const RecordList<Setlist>& ordered, GigFilter filter, const QDate& today);

struct NextGig {
    std::shared_ptr<Setlist> gig;
    int days = 0;
};
// The first open gig of the ordered list dated today or later.
std::optional<NextGig> nextGig(const RecordList<Setlist>& ordered, const QDate& today);

struct GigTotals {
    int played = 0;
    double collected = 0;
    double owed = 0;
    double thisYear = 0; // by date, or createdAt when undated; paid or not
    qint64 secondsOnStage = 0;
};
// Over the finished gigs; a missing fee counts 0.
GigTotals gigTotals(const RecordList<Setlist>& gigs, const QDate& today, const SongLookup& songById);

// "2 gigs · 1 setlist", or the welcome line when there are neither.
QString hubSubtitle(int gigs, int setlists);
// "59 min", "1.0 h", "2.5 h", "12 h".
QString stageTimeText(qint64 seconds);
// Days from today to the gig's local day; none when undated.
std::optional<int> gigDayCount(const Setlist& gig, const QDate& today);
// "Tonight!", "Tomorrow", "In 12 days", else the date as "Sat 4 Jul"; none when undated.
std::optional<QString> gigDateLabel(const Setlist& gig, const QDate& today);
