/*
 * Walks a setlist's rows from the current song to find the next or previous one, and reads the
 * direction of a swipe. Both forward searches share walkForward and differ in whether played rows
 * count and in what happens when the current song is not in the set. Ids are resolved through the
 * lookup given by the caller, and a null answer makes the walk go on.
 */
#include "features/setlist/stage/set_navigation.h"

#include <cmath>

namespace {

constexpr double kSwipeSpeed = 300; // px/s
constexpr double kSwipeDistance = 80; // px

std::optional<SetStep> walkForward(const Setlist& set, const QString& currentId, const LibrarySongLookup& songs,
    bool honourPlayed)
{
    const int n = int(set.items.size());
    const int k = setPositionOf(set, currentId);
    QStringList collected;
    for (int step = 1; step <= n; ++step) {
        // With 4 rows and k = 2 this visits rows 3, 0, 1, 2. When the song is not in the set k is
        // -1, and the first step lands on row 0.
        const SetlistItem& row = set.items.at((k + step + n) % n);
        if (row.isNoteRow()) {
            collected << *row.note;
            continue;
        }
        // The id comparison passes over repeats of the current song as well as the current row
        // itself, which the wrapped walk reaches last.
        const bool candidate = (!honourPlayed || !row.played) && row.songId && *row.songId != currentId;
        if (candidate) {
            if (std::shared_ptr<Song> song = songs(*row.songId)) {
                QStringList cues;
                for (const QString& text : collected)
                    if (!text.trimmed().isEmpty())
                        cues << text;
                return SetStep{std::move(song), cues};
            }
        }
        // Notes belong to the song right after them: for note A, a played song, note B and an
        // unplayed song, only B is returned when played marks count.
        collected.clear();
    }
    return std::nullopt;
}

} // namespace

int setPositionOf(const Setlist& set, const QString& songId)
{
    for (int i = 0; i < set.items.size(); ++i)
        if (set.items.at(i).songId == songId)
            return i;
    return -1;
}

std::optional<SetStep> nextUnplayedInSet(const Setlist& set, const QString& currentId, const LibrarySongLookup& songs)
{
    return walkForward(set, currentId, songs, true);
}

std::optional<SetStep> nextInSetOrder(const Setlist& set, const QString& currentId, const LibrarySongLookup& songs)
{
    // Without this check a position of -1 would start the walk at the first row, as
    // nextUnplayedInSet allows.
    if (set.items.isEmpty() || setPositionOf(set, currentId) < 0)
        return std::nullopt;
    return walkForward(set, currentId, songs, false);
}

std::shared_ptr<Song> previousInSetOrder(const Setlist& set, const QString& currentId, const LibrarySongLookup& songs)
{
    const int k = setPositionOf(set, currentId);
    // Position 0 or -1 leaves nothing to visit, so the answer is null.
    for (int i = k - 1; i >= 0; --i) {
        const SetlistItem& row = set.items.at(i);
        if (row.isNoteRow() || !row.songId)
            continue;
        if (std::shared_ptr<Song> song = songs(*row.songId))
            return song;
    }
    return nullptr;
}

SwipeMove swipeMove(double velocity, double distance)
{
    // A quick flick back wins over a long drag: velocity 400 with distance -100 means previous.
    if (velocity <= -kSwipeSpeed)
        return SwipeMove::next;
    if (velocity >= kSwipeSpeed)
        return SwipeMove::previous;
    if (distance <= -kSwipeDistance)
        return SwipeMove::next;
    if (distance >= kSwipeDistance)
        return SwipeMove::previous;
    return SwipeMove::none;
}
