/*
 * Turns dates into display text and stored times into calendar days. clockToday sends the Clock's
 * reading through the same localDay conversion as stored times, so the two can be compared day for
 * day.
 */
#include "features/setlist/gig_dates.h"

#include "core/clock.h"

#include <QLocale>

QString formatGigDate(const QDate& date, GigDateForm form)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    switch (form) {
    case GigDateForm::weekdayDayMonth:
        return english.toString(date, QStringLiteral("ddd d MMM"));
    case GigDateForm::fullDate:
        return english.toString(date, QStringLiteral("dddd d MMMM yyyy"));
    case GigDateForm::weekdayDayMonthYear:
        return english.toString(date, QStringLiteral("ddd d MMM yyyy"));
    case GigDateForm::month:
        return english.toString(date, QStringLiteral("MMM"));
    }
    return {};
}

QDate localDay(const LocalDateTime& t)
{
    // The time is made local before its fields are read, since near midnight the day depends on
    // the zone.
    const LocalDateTime::Fields f = t.toLocal().fields();
    return QDate(f.year, f.month, f.day);
}

QDate clockToday()
{
    return localDay(Clock::instance().now());
}
