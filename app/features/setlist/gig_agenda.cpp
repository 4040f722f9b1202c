/*
 * Sorts, filters, sums and labels gigs relative to a given day. Stored times are turned into local
 * calendar days before they are compared with today, so a gig later or earlier today counts as
 * today. orderGigs ranks by gigRank, and nextGig relies on that order, while filterGigs merely
 * preserves the order it gets.
 */
#include "features/setlist/gig_agenda.h"

#include "features/setlist/gig_dates.h"

#include <algorithm>
#include <cmath>

namespace {

bool openFromToday(const Setlist& gig, const QDate& today)
{
    // Unlike isComingUp, this requires a date, so nextGig can read it without a check.
    return !gig.finished && gig.date && localDay(*gig.date) >= today;
}

QString counted(int n, const char* word)
{
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(word)).arg(n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

bool isComingUp(const Setlist& gig, const QDate& today)
{
    return !gig.finished && (!gig.date || localDay(*gig.date) >= today);
}

// Lower ranks come first: dated from today on, then undated, then past but unfinished, then
// finished.
int gigRank(const Setlist& gig, const QDate& today)
{
    if (gig.finished)
        return 3;
    if (!gig.date)
        return 1;
    return localDay(*gig.date) >= today ? 0 : 2;
}

QString gigBucket(const Setlist& gig, const QDate& today)
{
    if (gig.finished)
        return QStringLiteral("Completed");
    if (!gig.date)
        return QStringLiteral("No date yet");
    const QDate d = localDay(*gig.date);
    if (d < today)
        return QStringLiteral("Past");
    // The seven-day test comes before the month test, so on 28 January a gig on 2 February is
    // "This week", while one on 10 February is "Later".
    if (today.daysTo(d) <= 7)
        return QStringLiteral("This week");
    if (d.year() == today.year() && d.month() == today.month())
        return QStringLiteral("This month");
    return QStringLiteral("Later");
}

RecordList<Setlist> orderGigs(RecordList<Setlist> gigs, const QDate& today)
{
    // Dates are read without a check in ranks 0 and 2, since gigRank gives those only to dated
    // gigs. Upcoming gigs run soonest first, past ones latest first. Finished gigs without a date
    // go last, and undated open ones keep their incoming order because the sort is stable.
    std::stable_sort(gigs.begin(), gigs.end(), [&today](const auto& a, const auto& b) {
        const int ra = gigRank(*a, today);
        const int rb = gigRank(*b, today);
        if (ra != rb)
            return ra < rb;
        switch (ra) {
        case 0:
            return *a->date < *b->date;
        case 2:
            return *a->date > *b->date;
        case 3:
            if (a->date && b->date)
                return *a->date < *b->date;
            return a->date.has_value() && !b->date.has_value();
        default:
            return false;
        }
    });
    return gigs;
}

RecordList<Setlist> filterGigs(const RecordList<Setlist>& ordered, GigFilter filter, const QDate& today)
{
    RecordList<Setlist> kept;
    for (const auto& gig : ordered) {
        if (filter == GigFilter::all || (filter == GigFilter::upcoming && isComingUp(*gig, today))
            || (filter == GigFilter::completed && gig->finished))
            kept.append(gig);
    }
    return kept;
}

std::optional<NextGig> nextGig(const RecordList<Setlist>& ordered, const QDate& today)
{
    // The first match is the soonest gig only if the list came from orderGigs.
    for (const auto& gig : ordered)
        if (openFromToday(*gig, today))
            return NextGig{gig, static_cast<int>(today.daysTo(localDay(*gig->date)))};
    return std::nullopt;
}

GigTotals gigTotals(const RecordList<Setlist>& gigs, const QDate& today, const SongLookup& songById)
{
    GigTotals totals;
    for (const auto& gig : gigs) {
        if (gig->isTemplate || !gig->finished)
            continue;
        ++totals.played;
        // A missing fee counts as 0, but the gig still adds to the number played and the stage
        // time.
        const double fee = gig->fee.value_or(0);
        (gig->paid ? totals.collected : totals.owed) += fee;
        // An undated gig is assigned to the year it was created. The yearly sum includes unpaid
        // fees.
        if (localDay(gig->date.value_or(gig->createdAt)).year() == today.year())
            totals.thisYear += fee;
        totals.secondsOnStage += estimatedSeconds(*gig, songById);
    }
    return totals;
}

QString hubSubtitle(int gigs, int setlists)
{
    if (gigs == 0 && setlists == 0)
        return QStringLiteral("Your gigs & the hands-free stage");
    return counted(gigs, "gig") + QStringLiteral(" · ") + counted(setlists, "setlist");
}

QString stageTimeText(qint64 seconds)
{
    // Minutes are cut, not rounded: 3599 seconds give "59 min". From an hour on, 5400 gives "1.5
    // h", and from ten hours on whole hours are shown, so 37800 gives "11 h".
    if (seconds < 3600)
        return QStringLiteral("%1 min").arg(seconds / 60);
    const double hours = static_cast<double>(seconds) / 3600.0;
    if (hours >= 10)
        return QStringLiteral("%1 h").arg(static_cast<qint64>(std::round(hours)));
    return QStringLiteral("%1 h").arg(hours, 0, 'f', 1);
}

std::optional<int> gigDayCount(const Setlist& gig, const QDate& today)
{
    if (!gig.date)
        return std::nullopt;
    // Today is 0 and past days are negative.
    return static_cast<int>(today.daysTo(localDay(*gig.date)));
}

std::optional<QString> gigDateLabel(const Setlist& gig, const QDate& today)
{
    const std::optional<int> d = gigDayCount(gig, today);
    if (!d)
        return std::nullopt;
    if (*d == 0)
        return QStringLiteral("Tonight!");
    if (*d == 1)
        return QStringLiteral("Tomorrow");
    // Past gigs and those more than 30 days away fall through to the written date.
    if (*d >= 2 && *d <= 30)
        return QStringLiteral("In %1 days").arg(*d);
    return formatGigDate(localDay(*gig.date), GigDateForm::weekdayDayMonth);
}
