#pragma once

#include "core/local_date_time.h"

#include <QDate>
#include <QString>

// Gig dates read in US English whatever the system language.

enum class GigDateForm {
    weekdayDayMonth,     // "Sat 4 Jul"
    fullDate,            // "Saturday 4 July 2026"
    weekdayDayMonthYear, // "Sat 4 Jul 2026"
    month,               // "Jul"
};

QString formatGigDate(const QDate& date, GigDateForm form);

// The local calendar day of a stored time.
QDate localDay(const LocalDateTime& t);
// Today's local calendar day from the Clock.
QDate clockToday();
