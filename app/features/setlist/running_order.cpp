/*
 * Derives from a setlist's rows what can be played next, what was played and how long it runs. The
 * functions keep no state and read the rows in order, asking the SongLookup whether a song still
 * exists where that matters. A note row never counts as a song, even if it carries a song id.
 */
#include "features/setlist/running_order.h"

#include <cmath>

RowKind rowKind(const SetlistItem& row, const SongLookup& songById)
{
    if (row.isNoteRow())
        return RowKind::note;
    if (row.songId && songById(*row.songId))
        return RowKind::song;
    // Also reached by a row that has neither a note nor a song id.
    return RowKind::missing;
}

bool isUnplayedSongRow(const SetlistItem& row)
{
    return row.songId && !row.isNoteRow() && !row.played;
}

// Does not consult the library, so it can be true while firstRowToPlay() finds nothing because the
// songs are gone.
bool hasUnplayedRows(const Setlist& setlist)
{
    for (const SetlistItem& row : setlist.items)
        if (isUnplayedSongRow(row))
            return true;
    return false;
}

// For a note, a played song and an unplayed song, all found, the result is 2, or 1 with
// includePlayed.
std::optional<int> firstRowToPlay(const Setlist& setlist, const SongLookup& songById, bool includePlayed)
{
    for (int i = 0; i < setlist.items.size(); ++i) {
        const SetlistItem& row = setlist.items[i];
        if (row.isNoteRow() || !row.songId || (row.played && !includePlayed))
            continue;
        if (songById(*row.songId))
            return i;
    }
    return std::nullopt;
}

// A song played twice appears twice.
QStringList playedSongIds(const Setlist& setlist)
{
    QStringList ids;
    for (const SetlistItem& row : setlist.items)
        if (row.played && row.songId && !row.isNoteRow())
            ids << *row.songId;
    return ids;
}

int liveCount(const SetlistItem& row)
{
    return int(row.liveRecordings.size()) + (row.liveNotes.trimmed().isEmpty() ? 0 : 1);
}

PlayedTime playedTimeText(const Setlist& setlist, const SongLookup& songById)
{
    const qint64 seconds = estimatedSeconds(setlist, songById);
    int untimed = 0;
    for (const SetlistItem& row : setlist.items) {
        if (row.isNoteRow() || !row.songId)
            continue;
        // Rows whose song is gone are not counted as untimed.
        if (const auto song = songById(*row.songId); song && (!song->durationSec || *song->durationSec < 1))
            ++untimed;
    }
    const qint64 minutes = static_cast<qint64>(std::round(double(seconds) / 60.0));
    const QString suffix = untimed > 0 ? QStringLiteral(" + %1 untimed").arg(untimed) : QString();
    PlayedTime out;
    const auto target = setlist.targetMinutes;
    if (seconds > 0 && !target)
        out.text = QStringLiteral("~%1 min").arg(minutes) + suffix;
    else if (seconds > 0)
        out.text = QStringLiteral("~%1").arg(minutes) + suffix + QStringLiteral(" / %1 min").arg(*target);
    else if (target)
        out.text = QStringLiteral("target %1 min").arg(*target);
    // Compares the rounded minutes, so the mark agrees with the number shown: against a target of
    // 5, 329 s rounds to 5 and is not over, 330 s rounds to 6 and is.
    out.over = target && seconds >= 1 && minutes > *target;
    if (out.over)
        out.text += QStringLiteral(" — over!");
    return out;
}

bool dockIsCompact(double addLabelWidth, double startLabelWidth, double available)
{
    return addLabelWidth + startLabelWidth + 206 > available;
}
