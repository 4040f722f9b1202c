/*
 * Turns instants into local calendar dates and counts days, waits and labels from them.
 * localDate() is the base of the calendar functions, while elapsedDays() works on microseconds
 * alone, so the two kinds of day must not be mixed.
 */
#include "features/home/home_day.h"

#include <QStringList>

namespace home_day {

QDate localDate(const LocalDateTime& instant)
{
    // Converting first matters near midnight: 23:30 UTC on 31 March is already 1 April in a zone
    // two hours ahead.
    const LocalDateTime::Fields f = instant.toLocal().fields();
    return QDate(f.year, f.month, f.day);
}

qint64 dayNumber(const LocalDateTime& instant) { return QDate(2026, 1, 1).daysTo(localDate(instant)); }

qint64 calendarDaysBetween(const LocalDateTime& from, const LocalDateTime& to)
{
    return localDate(from).daysTo(localDate(to));
}

qint64 elapsedDays(const LocalDateTime& from, const LocalDateTime& to)
{
    // 47 hours give 1 and -23 hours give 0.
    return (to.microsecondsSinceEpoch() - from.microsecondsSinceEpoch()) / kDayMicroseconds;
}

LocalDateTime startOfDay(const LocalDateTime& instant)
{
    const QDate d = localDate(instant);
    if (auto midnight = LocalDateTime::fromFields({.year = d.year(), .month = d.month(), .day = d.day()}))
        return *midnight;
    // A zone whose day starts after a skipped midnight: the date's first valid hour.
    for (int hour = 1; hour < 24; ++hour) {
        if (auto t = LocalDateTime::fromFields({.year = d.year(), .month = d.month(), .day = d.day(), .hour = hour}))
            return *t;
    }
    // Reached only if no whole hour of the date is valid.
    return instant;
}

qint64 msUntilAfterMidnight(const LocalDateTime& now)
{
    const QDate next = localDate(now).addDays(1);
    const auto target = LocalDateTime::fromFields(
        {.year = next.year(), .month = next.month(), .day = next.day(), .second = 1});
    const qint64 us = target ? target->microsecondsSinceEpoch() - now.microsecondsSinceEpoch()
                             : kDayMicroseconds;
    // Rounding up keeps a timer from firing before the target: 1500 µs become 2 ms. From 23:59:00
    // the wait is 61000 ms.
    return std::max<qint64>(1, (us + 999) / 1000);
}

QString monthAndYear(const LocalDateTime& instant)
{
    static const QStringList months{QStringLiteral("January"), QStringLiteral("February"),
        QStringLiteral("March"), QStringLiteral("April"), QStringLiteral("May"), QStringLiteral("June"),
        QStringLiteral("July"), QStringLiteral("August"), QStringLiteral("September"), QStringLiteral("October"),
        QStringLiteral("November"), QStringLiteral("December")};
    const QDate d = localDate(instant);
    // Months count from 1 but the list from 0; the year 987 is padded to 0987.
    return months.at(d.month() - 1) + QLatin1Char(' ') + QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
}

} // namespace home_day
