#pragma once

#include "models/setlist.h"
#include "models/song.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Where the stage goes from the song it shows, within the set as it stands now. Rows whose song is
// gone from the library are passed over everywhere; note rows travel with the next song as cues.
struct SetStep
{
    std::shared_ptr<Song> song;
    // The note rows passed on the way, in set order, blanks dropped.
    QStringList cues;
};

using LibrarySongLookup = std::function<std::shared_ptr<Song>(const QString& id)>;

// The index of the first row of songId; -1 when the song is not in the set.
int setPositionOf(const Setlist& set, const QString& songId);

// The next unplayed song after the current one, wrapping round to songs skipped earlier; notes
// before a song that is passed over are dropped with it.
std::optional<SetStep> nextUnplayedInSet(const Setlist& set, const QString& currentId, const LibrarySongLookup& songs);
// Rehearsal: played marks do not count and the last song leads to the first; nothing when the
// current song is not in the set.
std::optional<SetStep> nextInSetOrder(const Setlist& set, const QString& currentId, const LibrarySongLookup& songs);
// The nearest earlier song row (played or not), without wrapping.
std::shared_ptr<Song> previousInSetOrder(const Setlist& set, const QString& currentId, const LibrarySongLookup& songs);

// Which way a horizontal swipe on stage goes: the speed decides before the distance.
enum class SwipeMove { none, next, previous };
SwipeMove swipeMove(double velocity, double distance);
