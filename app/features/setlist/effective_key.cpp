/*
 * Works out the key to print for a song. A stored key wins if it isn't blank; otherwise the first
 * usable chord in the lyrics decides, and in both cases the song's transpose is applied.
 */
#include "features/setlist/effective_key.h"

#include "features/lyrics/chord_markup.h"

#include <QRegularExpression>

namespace {

// transposeChord takes an int; only the shift modulo 12 matters.
QString shifted(const QString& chord, qint64 transpose)
{
    // The remainder of a negative number is negative in C++, hence the added 12: -1 becomes 11,
    // and 14 becomes 2.
    return transposeChord(chord, int(((transpose % 12) + 12) % 12));
}

} // namespace

std::optional<QString> firstChordKey(const QString& lyrics)
{
    static const QRegularExpression token(QStringLiteral("\\[([^\\]]+)\\]"));
    static const QRegularExpression root(QStringLiteral("^([A-G](?:#|b|♭)?)(.*)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    // An m counts as minor unless it begins "maj": "m7" and "min" match, "maj7" does not.
    static const QRegularExpression minor(QStringLiteral("^(min|m(?!aj))"));
    for (QRegularExpressionMatchIterator it = token.globalMatch(lyrics); it.hasNext();) {
        const QString inner = it.next().captured(1);
        if (!isChordSymbol(inner.trimmed()))
            continue;
        const QRegularExpressionMatch m = root.match(inner.section(u'/', 0, 0));
        if (!m.hasMatch())
            continue;
        QString key = m.captured(1).replace(u'♭', u'b');
        if (minor.match(m.capturedView(2)).hasMatch())
            key += u'm';
        return key;
    }
    return std::nullopt;
}

std::optional<QString> effectiveKey(const Song& song)
{
    if (song.songKey && !song.songKey->trimmed().isEmpty()) {
        if (song.transpose == 0)
            return *song.songKey;
        // number() writes a minus sign itself, so only the plus is added: G moved by 2 prints as
        // "A (+2)".
        return shifted(*song.songKey, song.transpose) + QStringLiteral(" (") + (song.transpose > 0 ? QStringLiteral("+") : QString())
            + QString::number(song.transpose) + u')';
    }
    std::optional<QString> key = firstChordKey(song.lyrics);
    if (!key)
        return std::nullopt;
    if (song.transpose != 0)
        key = shifted(*key, song.transpose);
    return *key + QStringLiteral(" (from chords)");
}
