/*
 * Finds the notes that contain a query or belong to one of the given albums, in the order of the
 * list. Each note's lowered fields are cached as one UTF-8 byte string, so repeated searches are a
 * plain byte scan. Where bytes could answer differently from UTF-16, search() falls back to
 * matchesFields(), which lowers and tests the fields one by one.
 */
#include "features/notes/note_search_index.h"

#include "features/notes/same_data.h"

#include <cstring>

namespace {

// Whether every surrogate of text is part of a pair, so that its UTF-8 form says the same.
bool wellFormed(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

// Whether a substring test of UTF-8 bytes answers exactly what one of UTF-16 units would: both
// texts well formed, and no NUL (the field separator) in the query.
bool searchableAsUtf8(const QString& query)
{
    return !query.contains(QChar(0)) && wellFormed(query);
}

bool contains(const QByteArray& text, const QByteArray& query)
{
    return ::memmem(text.constData(), static_cast<size_t>(text.size()), query.constData(),
                    static_cast<size_t>(query.size()))
           != nullptr;
}

} // namespace

const NoteSearchIndex::Entry& NoteSearchIndex::entryFor(const Note& note)
{
    // A new entry has null text, which marks it as unfilled. Entries are keyed by address, so the
    // field comparison also catches a different note at a reused address. The returned reference
    // holds only until the index next changes.
    Entry& entry = m_entries[&note];
    if (!entry.text.isNull() && sameData(note.title, entry.title) && sameData(note.body, entry.body)
        && sameData(note.lyrics, entry.lyrics) && sameData(note.tags, entry.tags))
        return entry;
    QString text = note.title.toLower();
    // The NUL between fields stops a match from spanning two of them: title "ab" and body "cd" do
    // not match "bc".
    for (const QString& field : {note.body, note.plainLyrics(), note.lyrics}) {
        text += QChar(0);
        text += field.toLower();
    }
    for (const QString& tag : note.tags) {
        text += QChar(0);
        text += tag.toLower();
    }
    const bool exact = wellFormed(text);
    entry = Entry{note.title, note.body, note.lyrics, note.tags, text.toUtf8(), exact};
    return entry;
}

// Only the fields are lowered, so the query must already be in lower case; the byte scan needs the
// same.
bool NoteSearchIndex::matchesFields(const Note& note, const QString& query)
{
    if (note.title.toLower().contains(query) || note.body.toLower().contains(query)
        || note.plainLyrics().toLower().contains(query) || note.lyrics.toLower().contains(query))
        return true;
    for (const QString& tag : note.tags)
        if (tag.toLower().contains(query))
            return true;
    return false;
}

RecordList<Note> NoteSearchIndex::search(const RecordList<Note>& ordered, const QString& query,
                                         const QSet<QString>& albumIds)
{
    const bool fast = searchableAsUtf8(query);
    const QByteArray utf8 = query.toUtf8();
    RecordList<Note> found;
    for (const std::shared_ptr<Note>& note : ordered) {
        const bool inAlbum = note->folderId && albumIds.contains(*note->folderId);
        if (inAlbum) {
            found.append(note);
            continue;
        }
        const Entry* entry = fast ? &entryFor(*note) : nullptr;
        // The byte scan needs both sides well formed: fast covers the query, utf8Exact the note.
        if (entry && entry->utf8Exact ? contains(entry->text, utf8) : matchesFields(*note, query))
            found.append(note);
    }
    // Songs no longer held leave the index.
    if (m_entries.size() > ordered.size()) {
        // Old keys may point to notes that are gone, so they are dropped without being
        // dereferenced; only addresses from the current list are looked up.
        QHash<const Note*, Entry> kept;
        kept.reserve(ordered.size());
        for (const std::shared_ptr<Note>& note : ordered)
            if (auto it = m_entries.find(note.get()); it != m_entries.end())
                kept.insert(note.get(), std::move(*it));
        m_entries = std::move(kept);
    }
    return found;
}
