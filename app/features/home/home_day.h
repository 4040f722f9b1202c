#pragma once

#include "core/local_date_time.h"

#include <QDate>

// Home's day arithmetic. Daily choices and "tonight"/"tomorrow" count calendar days between local
// dates, so the 23-hour and 25-hour days of a daylight-saving change neither repeat nor skip one;
// ages ("29 days ago", the 60-day archive) stay elapsed time.
namespace home_day {

inline constexpr qint64 kDayMicroseconds = 86400LL * 1000000;

// The local calendar date of an instant (a UTC stamp is seen in local time).
QDate localDate(const LocalDateTime& instant);
// Calendar days from 1 January 2026 to the local date of instant; negative before it.
qint64 dayNumber(const LocalDateTime& instant);
// Calendar days from the local date of from to that of to.
qint64 calendarDaysBetween(const LocalDateTime& from, const LocalDateTime& to);
// Whole elapsed days from from to to, truncated toward zero.
qint64 elapsedDays(const LocalDateTime& from, const LocalDateTime& to);
// The local midnight that starts the date of instant.
LocalDateTime startOfDay(const LocalDateTime& instant);
// Milliseconds from now until 00:00:01 of the next local day.
qint64 msUntilAfterMidnight(const LocalDateTime& now);
// "March 2026": the English month name and the four-digit year of the instant's local date.
QString monthAndYear(const LocalDateTime& instant);

} // namespace home_day
