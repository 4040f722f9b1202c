#pragma once

// The songs of the store and notes benchmarks: a fixed, seeded mix of titles, bodies, lyrics with
// chords and sections, recordings, albums ("album-0" … "album-11"), tags, versions and writers,
// the same on every machine.

#include "models/note.h"

#include <QList>
#include <QString>

namespace benchsongs {

// A library of count songs (the seed depends on count).
QList<Note> generateSongs(int count);

// Writes generateSongs(count) as a notes store file.
void writeNotesFile(const QString& path, int count);

} // namespace benchsongs
