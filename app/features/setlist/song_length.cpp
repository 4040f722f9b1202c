/*
 * Converts song lengths between seconds and text. fmtLen prints minutes and seconds,
 * formatSongLength adds the empty case, and parseSongLength reads typed text back through
 * readWhole.
 */
#include "features/setlist/song_length.h"

#include <QStringList>

// An unknown, zero or negative length gives an empty string.
QString formatSongLength(std::optional<qint64> seconds)
{
    if (!seconds || *seconds <= 0)
        return {};
    return fmtLen(*seconds);
}

QString fmtLen(qint64 seconds)
{
    // Callers pass a positive length; a negative one still prints digits, not a stray sign.
    const quint64 s = seconds < 0 ? 0 : quint64(seconds);
    // Minutes are not split into hours: 65 gives "1:05" and 3725 gives "62:05".
    return QString::number(s / 60) + u':' + QString::number(s % 60).rightJustified(2, u'0');
}

namespace {

enum class Whole { number, notNumber, tooBig };

// A whole decimal number with an optional sign; too many digits for 64 bits is told apart.
Whole readWhole(const QString& text, qint64& value)
{
    bool ok = false;
    value = text.toLongLong(&ok);
    if (ok)
        return Whole::number;
    // A failed conversion does not say why, so the text is scanned again: digits alone mean it was
    // too big, anything else means it is not a number.
    value = 0;
    QStringView digits = QStringView(text).trimmed();
    if (digits.startsWith(u'-') || digits.startsWith(u'+'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return Whole::notNumber;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return Whole::notNumber;
    }
    return Whole::tooBig;
}

} // namespace

std::optional<qint64> parseSongLength(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    // Without a colon the text is plain seconds.
    if (!trimmed.contains(u':')) {
        if (readWhole(trimmed, value) != Whole::number || value <= 0)
            return std::nullopt;
        return value;
    }
    const QStringList parts = trimmed.split(u':');
    qint64 minutes = 0;
    qint64 seconds = 0;
    // The colon guarantees two parts. An empty part leaves 0, so "3:" is 180, while an oversized
    // one rejects the text.
    if (readWhole(parts.at(0), minutes) == Whole::tooBig || readWhole(parts.at(1), seconds) == Whole::tooBig)
        return std::nullopt;
    qint64 total = 0;
    // "3:45" gives 180 + 45 = 225; either step overflowing rejects the text.
    if (__builtin_mul_overflow(minutes, qint64(60), &total) || __builtin_add_overflow(total, seconds, &total))
        return std::nullopt;
    if (total <= 0)
        return std::nullopt;
    return total;
}
