/*
 * Builds a song's card and ties its callbacks to the notes controller, the editor and the album
 * helpers. The callbacks hold the page as a QPointer, which turns null once the page is deleted,
 * and the song by shared pointer; the scope is a plain pointer and must outlive the card.
 * Duplicating runs as a coroutine nobody waits for, so it checks the page again before showing its
 * message.
 */
#include "features/notes/screens/note_card_actions.h"

#include "core/async.h"
#include "features/notes/notes_controller.h"
#include "features/notes/screens/album_management.h"
#include "features/notes/screens/song_actions.h"
#include "features/notes/screens/songs_scope.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"

namespace {

// Page and note come by value, because the coroutine's frame has to keep them across the co_await.
QCoro::Task<> duplicate(QPointer<QWidget> page, SongsScope& scope, std::shared_ptr<Note> note)
{
    std::shared_ptr<Note> copy;
    try {
        copy = co_await scope.notes().duplicate(note);
    } catch (...) {
        showSaveFailure(page, std::current_exception());
        co_return;
    }
    if (!isStillShown(page))
        co_return;
    if (auto* host = SnackBarHost::of(page)) {
        host->hideCurrent();
        host->show(QStringLiteral("Song duplicated"), std::nullopt, 4000);
    }
}

} // namespace

NoteCard* makeNoteCard(QWidget* page, SongsScope& scope, const std::shared_ptr<Note>& note, bool withMove,
    std::optional<QString> albumLabel)
{
    QPointer<QWidget> guard(page);
    SongsScope* s = &scope;
    NoteCardParts parts{
        .onTap = [guard, s, note] { if (guard) openSongEditor(guard, s->routes(), note); },
        .onDelete = [guard, s, note] { if (guard) fireAndForget(deleteNoteWithUndo(guard, *s, note)); },
        .onMove = {},
        .onPin = [guard, s, note] { startWrite(guard, s->notes().togglePinNote(note)); },
        .onDuplicate = [guard, s, note] { fireAndForget(duplicate(guard, *s, note)); },
        .albumLabel = std::move(albumLabel),
    };
    if (withMove)
        parts.onMove = [guard, s, note] { if (guard) fireAndForget(moveNoteTo(guard, *s, note)); };
    return new NoteCard(note, scope.imageStorage(), std::move(parts));
}
