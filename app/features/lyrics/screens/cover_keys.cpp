/*
 * Keeps one lazily filled key set per library in a child object of its controller, which ties
 * lookup, lifetime and invalidation to that controller.
 */
#include "features/lyrics/screens/cover_keys.h"

#include "features/setlist/setlist_controller.h"
#include "models/favourite_lyrics.h"

CoverIndex::CoverIndex(SetlistController& library) : QObject(&library), m_library(library)
{
    connect(&library, &SetlistController::changed, this, [this] { m_keys.reset(); });
}

CoverIndex& CoverIndex::of(SetlistController& library)
{
    if (auto* index = library.findChild<CoverIndex*>(QString(), Qt::FindDirectChildrenOnly))
        return *index;
    // The constructor makes the library its parent, so the library deletes it and the next call
    // finds it.
    return *new CoverIndex(library);
}

std::vector<bool> CoverIndex::coversAmong(const QStringList& keys)
{
    // A set that is present but empty means no covers, and is not rebuilt.
    if (!m_keys) {
        m_keys.emplace();
        for (const auto& song : m_library.heldSongs())
            if (song->category == SongCategory::covers)
                m_keys->insert(favouriteKey(song->artist, song->title));
    }
    std::vector<bool> marks;
    marks.reserve(keys.size());
    for (const QString& key : keys)
        marks.push_back(m_keys->contains(key));
    return marks;
}
