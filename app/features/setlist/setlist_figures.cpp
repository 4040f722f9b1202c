/*
 * Turns a setlist into its display strings and an estimated playing time. setlistSummary calls
 * estimatedSeconds, which walks the rows once, taking minutes out of note text and lengths from
 * looked-up songs, and adds them with a sum that clamps instead of wrapping. Nothing is kept
 * between calls except one compiled pattern.
 */
#include "features/setlist/setlist_figures.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <limits>

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// Two 64-bit values overflow only when both have the same sign, so the sign of b tells which limit
// was passed.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? kMax : kMin;
    return sum;
}

// Minutes of a note row's "N min", as seconds.
qint64 noteSeconds(const QString& note)
{
    static const QRegularExpression minutes(QStringLiteral("([0-9]+)\\s*-?\\s*min"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = minutes.match(note);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    // The capture holds digits alone, so a failed conversion means a number beyond 64 bits, which
    // the check below turns into kMax.
    const qint64 n = m.capturedView(1).toLongLong(&ok);
    qint64 seconds = 0;
    if (!ok || __builtin_mul_overflow(n, qint64(60), &seconds))
        return kMax;
    return seconds;
}

} // namespace

QString setlistTitle(const Setlist& setlist)
{
    const QString name = setlist.name.trimmed();
    return name.isEmpty() ? QStringLiteral("Setlist") : name;
}

std::optional<QString> setlistDateLabel(const Setlist& setlist)
{
    if (!setlist.date)
        return std::nullopt;
    const LocalDateTime::Fields f = setlist.date->toLocal().fields();
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(QDate(f.year, f.month, f.day), QStringLiteral("MMM d, yyyy"));
}

qint64 estimatedSeconds(const Setlist& setlist, const SongLookup& songById)
{
    qint64 total = 0;
    for (const SetlistItem& row : setlist.items) {
        // A note row is settled here and never reaches the lookup, even if it also has a song id.
        if (row.note) {
            total = saturatingAdd(total, noteSeconds(*row.note));
            continue;
        }
        const std::shared_ptr<const Song> song = songById(row.songId.value_or(QString()));
        if (song && song->durationSec)
            total = saturatingAdd(total, *song->durationSec);
    }
    return total;
}

QString setlistSummary(const Setlist& setlist, const SongLookup& songById)
{
    QStringList parts{QString::number(setlist.songCount()) + QStringLiteral(" songs")};
    const qint64 seconds = estimatedSeconds(setlist, songById);
    if (seconds > 0) {
        // Rounding on the remainder avoids adding 30 to a total that may already be kMax; 1050 s
        // is 17 min with 30 s over, so it gives 18.
        const qint64 minutes = seconds / 60 + (seconds % 60 >= 30 ? 1 : 0);
        parts.append(u'~' + QString::number(minutes) + QStringLiteral(" min"));
    }
    if (setlist.targetMinutes)
        parts.append(QStringLiteral("target ") + QString::number(*setlist.targetMinutes) + QStringLiteral(" min"));
    return parts.join(QStringLiteral(" · "));
}
