#pragma once

#include "core/local_date_time.h"

#include <QString>

#include <chrono>

// "m:ss" under an hour, "h:mm:ss" from an hour on; fractions of a second are dropped and a
// negative duration gets a leading "-".
QString formatDuration(std::chrono::microseconds duration);

// How long ago t was, from the Clock's now: "Just now" (under a minute, or in the future), "5m
// ago", "3h ago", the English weekday name under seven days, else "Dec 13, 2026".
QString formatTimestamp(const LocalDateTime& t);

// Fees and totals: "€" and the amount, whole when it has no fraction, else with exactly two
// decimals ("€150", "€80.50"); no grouping, so the figure reads the same in every locale.
QString formatMoney(double amount);
