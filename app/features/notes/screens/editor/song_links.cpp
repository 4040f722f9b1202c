/*
 * Finds the demo or the live song that belongs to a note, with one search shared by both
 * libraries.
 */
#include "features/notes/screens/editor/song_links.h"

#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"

namespace {

// Runs two full passes, so a record linked by id wins over an earlier one that merely has the same
// title. Within a pass the first match in list order is taken.
template<class List>
auto firstLinked(const List& records, const Note& note) -> typename List::value_type
{
    for (const auto& r : records) {
        if (r->sourceNoteId && *r->sourceNoteId == note.id)
            return r;
    }
    const QString title = note.title.trimmed().toLower();
    if (title.isEmpty())
        return nullptr;
    for (const auto& r : records) {
        if (r->title.trimmed().toLower() == title)
            return r;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<PerformanceProject> linkedDemo(const Note& note, const PerformanceController& performances)
{
    return firstLinked(performances.projects(), note);
}

std::shared_ptr<Song> linkedLiveSong(const Note& note, const SetlistController& setlists)
{
    return firstLinked(setlists.songs(), note);
}
