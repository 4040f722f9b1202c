/*
 * Turns durations, moments and sums of money into short display text. Each function works from its
 * argument alone, except that formatTimestamp also reads the shared Clock.
 */
#include "kit/ui/formatting.h"

#include "core/clock.h"

#include <QDate>
#include <QLocale>

#include <cmath>
#include <cstdlib>

QString formatDuration(std::chrono::microseconds duration)
{
    const bool negative = duration.count() < 0;
    // Drops the fraction before splitting: 3,725,900,000 µs is 3725 s, so h = 1, m = 62 % 60 = 2
    // and s = 5, giving "1:02:05".
    const qint64 totalSeconds = std::llabs(duration.count()) / 1000000;
    const qint64 h = totalSeconds / 3600;
    const qint64 m = totalSeconds / 60 % 60;
    const qint64 s = totalSeconds % 60;
    const QString sign = negative ? QStringLiteral("-") : QString();
    if (h == 0)
        return sign + QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
    return sign + QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

QString formatTimestamp(const LocalDateTime& t)
{
    constexpr qint64 minute = 60LL * 1000000;
    constexpr qint64 hour = 60 * minute;
    constexpr qint64 day = 24 * hour;
    const qint64 elapsed = Clock::instance().now().microsecondsSinceEpoch() - t.microsecondsSinceEpoch();
    if (elapsed < minute)
        return QStringLiteral("Just now");
    if (elapsed < hour)
        return QStringLiteral("%1m ago").arg(elapsed / minute);
    // Integer division rounds down, so 119 minutes reads "1h ago".
    if (elapsed < day)
        return QStringLiteral("%1h ago").arg(elapsed / hour);
    const LocalDateTime::Fields f = t.toLocal().fields();
    const QDate date(f.year, f.month, f.day);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    if (elapsed < 7 * day)
        return english.toString(date, QStringLiteral("dddd"));
    return english.toString(date, QStringLiteral("MMM d, yyyy"));
}

QString formatMoney(double amount)
{
    const QString euro = QStringLiteral("\u20AC");
    // The bound keeps the cast to qint64 in range and sends infinity to the other branch, where
    // NaN also ends up because it equals nothing. Whole amounts from 1e15 up therefore show two
    // decimals.
    if (std::trunc(amount) == amount && std::abs(amount) < 1e15)
        return euro + QString::number(static_cast<qint64>(amount));
    return euro + QString::number(amount, 'f', 2);
}
