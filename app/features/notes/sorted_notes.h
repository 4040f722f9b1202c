#pragma once

#include "data/repository.h"
#include "features/notes/note_sort.h"
#include "models/note.h"

#include <vector>

// The held songs in display order: pinned first, then by the sort. Kept between calls and sorted
// again only when the held list, the sort or a song's pinned flag, title or times changed.
class SortedNotes
{
public:
    // version must change whenever held gains, loses or reorders songs.
    const RecordList<Note>& get(const RecordList<Note>& held, quint64 version, NoteSort sort);

    // The title as the title order compares it: trimmed, lower-cased, and U+FFFF when empty so
    // that untitled songs come after every titled one.
    static QString titleKey(const QString& title);

private:
    struct Slot {
        const Note* note = nullptr;
        QString title; // the title the key was made from
        QString key;
        bool pinned = false;
        LocalDateTime createdAt, updatedAt;
    };

    bool isCurrent(const RecordList<Note>& held, quint64 version, NoteSort sort) const;

    std::vector<Slot> m_slots; // in held order
    RecordList<Note> m_sorted;
    quint64 m_version = 0;
    NoteSort m_sort = NoteSort::modified;
    bool m_built = false;
};
