/*
 * Scans lyrics for bracketed tokens and keeps those that pass isChordSymbol, dropping immediate
 * repeats.
 */
#include "features/practice/jobs/chord_progression.h"

#include "features/lyrics/chord_markup.h"

#include <QRegularExpression>

QStringList chordProgressionOf(const QString& lyrics)
{
    static const QRegularExpression token(QStringLiteral("\\[([A-G][#b]?[^\\]\\s]*)\\]"));
    QStringList chords;
    auto it = token.globalMatch(lyrics);
    while (it.hasNext() && chords.size() < 8) {
        const QString chord = it.next().captured(1);
        if (!isChordSymbol(chord))
            continue;
        // Compares with the last kept chord alone, so [C][C][G][C] gives C, G, C.
        if (chords.isEmpty() || chords.last() != chord)
            chords.append(chord);
    }
    return chords;
}
