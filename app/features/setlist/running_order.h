#pragma once

#include "features/setlist/setlist_figures.h"
#include "models/setlist.h"
#include "models/song.h"

#include <QString>

#include <memory>
#include <optional>

// How a gig page reads its rows: kinds, what to play next, and the played strip's figures.

enum class RowKind { note, song, missing };

RowKind rowKind(const SetlistItem& row, const SongLookup& songById);
// A row with a song id, no note text and no played mark (its song may be gone).
bool isUnplayedSongRow(const SetlistItem& row);
bool hasUnplayedRows(const Setlist& setlist);

// The index of the first row to start from: a song row with a song in the library, not played
// unless includePlayed; none when no row qualifies.
std::optional<int> firstRowToPlay(const Setlist& setlist, const SongLookup& songById, bool includePlayed);

// Played rows' song ids in running order.
QStringList playedSongIds(const Setlist& setlist);

// How many things the night left on a row: its recordings, plus one for live notes.
int liveCount(const SetlistItem& row);

// The played strip's time text: "~8 min", "~8 + 1 untimed / 5 min", "target 45 min", or empty;
// over is set when the estimate passes the target.
struct PlayedTime {
    QString text;
    bool over = false;
};
PlayedTime playedTimeText(const Setlist& setlist, const SongLookup& songById);

// The dock's add button shrinks to its icon when its label, the start label and 206 px of
// icons and gaps do not fit.
bool dockIsCompact(double addLabelWidth, double startLabelWidth, double available);
