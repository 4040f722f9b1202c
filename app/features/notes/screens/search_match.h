#pragma once

#include "models/note.h"

#include <QList>
#include <QString>

// Why a song turned up in a search: a source label ("CONCEPTS", "LYRICS", "ALBUM", "TAG",
// "SONG") and the text to show.
struct BestMatch {
    QString label;
    QString text;
    bool operator==(const BestMatch&) const = default;
};
BestMatch bestMatch(const Note& note, const QString& albumLabel, const QString& query);
// The first line holding lowerQuery, with the next line after " · " when both fit in 90
// characters; the whole text trimmed when no line holds it.
QString lineWithMatch(const QString& text, const QString& lowerQuery);

struct HighlightPiece {
    QString text;
    bool match = false;
    bool operator==(const HighlightPiece&) const = default;
};
// The text cut into plain and matching pieces (every occurrence of the trimmed query, ignoring
// case). Windowed, the text is first cut to 20 units before the first match and 80 after it,
// with "…" where it was cut; a cut never splits a surrogate pair.
QList<HighlightPiece> highlight(const QString& text, const QString& query, bool windowed = true);
