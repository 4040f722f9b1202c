#pragma once

#include "data/repository.h"
#include "models/note.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// Song search: a song matches when the query is part of its lower-cased title, body, plain
// lyrics, raw lyrics, album name or one of its tags. The lower-cased fields of each song are
// kept between searches as one UTF-8 text and made again only when the song's text changed.
class NoteSearchIndex
{
public:
    // The songs of ordered, in that order, that match. query: trimmed, lower-cased, not empty.
    // albumIds: the albums whose lower-cased name holds the query.
    RecordList<Note> search(const RecordList<Note>& ordered, const QString& query, const QSet<QString>& albumIds);

private:
    struct Entry {
        // What the text below was made from.
        QString title, body, lyrics;
        QStringList tags;
        // The lower-cased fields joined by NUL; a query without NUL cannot match across two.
        QByteArray text;
        // false when the song's text holds an unpaired surrogate: it is then searched as UTF-16.
        bool utf8Exact = true;
    };

    const Entry& entryFor(const Note& note);
    static bool matchesFields(const Note& note, const QString& query);

    QHash<const Note*, Entry> m_entries;
};
