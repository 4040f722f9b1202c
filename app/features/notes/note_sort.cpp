/*
 * Converts a stored sort index to a NoteSort, and a NoteSort to its display label or its fixed
 * identifier text.
 */
#include "features/notes/note_sort.h"

#include <algorithm>

// An index of 7 becomes 2 and -1 becomes 0, so the cast yields a declared value.
NoteSort noteSortFromIndex(qint64 index) { return static_cast<NoteSort>(std::clamp<qint64>(index, 0, 2)); }

QString noteSortLabel(NoteSort sort)
{
    switch (sort) {
    case NoteSort::modified: return QStringLiteral("Last modified");
    case NoteSort::created: return QStringLiteral("Date created");
    case NoteSort::title: return QStringLiteral("Title");
    }
    return {};
}

QString noteSortText(NoteSort sort)
{
    switch (sort) {
    case NoteSort::modified: return QStringLiteral("NoteSort.modified");
    case NoteSort::created: return QStringLiteral("NoteSort.created");
    case NoteSort::title: return QStringLiteral("NoteSort.title");
    }
    return {};
}
