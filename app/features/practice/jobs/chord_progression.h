#pragma once

// The chords of a song's lyrics as a bass layer's starting progression.

#include <QString>
#include <QStringList>

// Up to 8 chord symbols in order of appearance from the bracket tokens of the lyrics (a token
// counts when the lyric engine's chord-shape rule accepts it); a chord equal to the one before is
// not repeated.
QStringList chordProgressionOf(const QString& lyrics);
