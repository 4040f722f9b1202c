/*
 * Caches the sorted list of songs along with a slot per song that records what the order was made
 * from. get() first lets isCurrent() compare the slots with the held songs and returns the cached
 * list if they agree. Otherwise it rebuilds the slots, sorts indices and copies the records out.
 * The returned reference is to the cache, so a later get() may change what it shows.
 */
#include "features/notes/sorted_notes.h"

#include "features/notes/same_data.h"

#include <algorithm>
#include <numeric>

QString SortedNotes::titleKey(const QString& title)
{
    const QString key = title.trimmed().toLower();
    return key.isEmpty() ? QString(QChar(0xFFFF)) : key;
}

bool SortedNotes::isCurrent(const RecordList<Note>& held, quint64 version, NoteSort sort) const
{
    if (!m_built || version != m_version || sort != m_sort || held.size() != static_cast<qsizetype>(m_slots.size()))
        return false;
    for (qsizetype i = 0; i < held.size(); ++i) {
        const Note& note = *held[i];
        const Slot& slot = m_slots[static_cast<size_t>(i)];
        // The pointer alone is not enough: a song edited in place keeps its address, so the copied
        // fields reveal the change.
        if (slot.note != &note || slot.pinned != note.pinned || slot.createdAt != note.createdAt
            || slot.updatedAt != note.updatedAt || !sameData(note.title, slot.title))
            return false;
    }
    return true;
}

const RecordList<Note>& SortedNotes::get(const RecordList<Note>& held, quint64 version, NoteSort sort)
{
    if (isCurrent(held, version, sort))
        return m_sorted;
    m_slots.clear();
    m_slots.reserve(static_cast<size_t>(held.size()));
    // Keys are made once per song here, not in each comparison of the sort. The plain pointers
    // stay valid because m_sorted shares ownership of the same songs.
    for (const std::shared_ptr<Note>& note : held)
        m_slots.push_back(Slot{note.get(), note->title, titleKey(note->title), note->pinned, note->createdAt,
                               note->updatedAt});
    // Positions are sorted instead of songs, since one index reaches both the slot and the held
    // record. An order of 2, 0, 1 puts the third held song first.
    std::vector<qsizetype> order(m_slots.size());
    std::iota(order.begin(), order.end(), 0);
    const auto before = [&](qsizetype ia, qsizetype ib) {
        const Slot& a = m_slots[static_cast<size_t>(ia)];
        const Slot& b = m_slots[static_cast<size_t>(ib)];
        if (a.pinned != b.pinned)
            return a.pinned;
        switch (sort) {
        case NoteSort::title: return a.key < b.key; // UTF-16 code-unit order
        // The operands are swapped to put the newest first.
        case NoteSort::created: return b.createdAt < a.createdAt;
        case NoteSort::modified: return b.updatedAt < a.updatedAt;
        }
        return false;
    };
    // Stable, so equal songs keep their held order from one call to the next.
    std::stable_sort(order.begin(), order.end(), before);
    m_sorted.clear();
    m_sorted.reserve(held.size());
    for (qsizetype i : order)
        m_sorted.append(held[i]);
    m_version = version;
    m_sort = sort;
    m_built = true;
    return m_sorted;
}
