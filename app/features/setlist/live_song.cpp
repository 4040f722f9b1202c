/*
 * Keeps a song in step with a note: a scan of the controller's songs picks the record, the note's
 * fields are written into it, and the caller gets it back once the controller's save has been
 * awaited.
 */
#include "features/setlist/live_song.h"

#include "features/lyrics/chord_markup.h"
#include "features/setlist/setlist_controller.h"

QCoro::Task<std::shared_ptr<Song>> liveSongForNote(SetlistController& controller, Note note)
{
    const QString key = note.title.trimmed().toLower();
    std::shared_ptr<Song> linked;
    std::shared_ptr<Song> sameTitle;
    for (const std::shared_ptr<Song>& song : controller.mySongs()) {
        if (song->sourceNoteId == note.id) {
            linked = song;
            break;
        }
        // A title match does not end the scan, because a linked song further on still takes
        // precedence over it. Blank titles are not matched.
        if (!sameTitle && !song->sourceNoteId && !key.isEmpty() && song->title.trimmed().toLower() == key)
            sameTitle = song;
    }
    const std::optional<QString> root = note.key ? normalizeKeyRoot(*note.key) : std::nullopt;

    std::shared_ptr<Song> song = linked ? linked : sameTitle;
    if (!song) {
        const LocalDateTime now = controller.now();
        song = std::make_shared<Song>(Song{
            .category = SongCategory::mySongs,
            .title = note.title.trimmed(),
            .lyrics = note.lyrics,
            .songKey = root,
            .sourceNoteId = note.id,
            .createdAt = now,
            .updatedAt = now,
        });
    } else {
        // The shared record is changed in place, so its other holders see the new values before
        // the save ends.
        song->title = note.title.trimmed();
        song->lyrics = note.lyrics;
        song->sourceNoteId = note.id;
        // A note without a usable key leaves the song's own key alone.
        if (root)
            song->songKey = root;
    }
    auto saving = controller.saveSong(song);
    co_await std::move(saving);
    co_return std::shared_ptr<Song>(song);
}
