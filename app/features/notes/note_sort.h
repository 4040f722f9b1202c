#pragma once

#include <QString>

// The order of the song lists; the preference notes.sort keeps its index.
enum class NoteSort { modified = 0, created = 1, title = 2 };

// The index as stored, clamped to the known values.
NoteSort noteSortFromIndex(qint64 index);
inline int noteSortIndex(NoteSort sort) { return static_cast<int>(sort); }
// "Last modified", "Date created", "Title".
QString noteSortLabel(NoteSort sort);
// "NoteSort." and the value's name, e.g. "NoteSort.title".
QString noteSortText(NoteSort sort);
