// The songs home's actions that wait for the user or a write: the three bulk actions and deleting
// a cover.
#include "features/notes/screens/songs_home_screen.h"

#include "core/async.h"
#include "features/notes/notes_controller.h"
#include "features/notes/screens/folder_picker_sheet.h"
#include "features/notes/screens/song_actions.h"
#include "features/notes/screens/songs_scope.h"
#include "features/setlist/setlist_controller.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/route.h"
#include "kit/ui/ui_theme.h"
#include "kit/ui/undo_snack_bar.h"

// Asks first, then deletes the songs that were selected when the dialog opened. The list and its
// count are taken before the first wait, so a later change of selection cannot alter what the user
// agreed to. Each wait may outlast the screen, so self is a QPointer and is tested before a member
// is touched again.
QCoro::Task<> SongsHomeScreen::bulkDelete()
{
    QPointer<SongsHomeScreen> self(this);
    const RecordList<Note> chosen = selectedNotes();
    const int n = int(chosen.size());
    auto* dialog = new AlertDialog(QStringLiteral("bulkDelete"));
    dialog->setTitle(QStringLiteral("Delete %1 songs?").arg(n));
    dialog->setMessage(QStringLiteral("Their lyrics and recordings are removed. You can undo right after."));
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, false, QStringLiteral("bulkDelete.cancel"));
    Button* remove =
        dialog->addAction(QStringLiteral("Delete"), ButtonKind::filled, true, QStringLiteral("bulkDelete.confirm"));
    remove->setColours(uiColours().error, uiColours().onError);
    const QVariant answer = co_await showDialog(this, dialog, true, QStringLiteral("bulkDelete"));
    if (!answer.toBool() || !isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    // The controller is held by reference, here and in the undo action below, so it must outlive
    // both this coroutine and the snack bar.
    NotesController& notes = m_scope.notes();
    RecordList<Note> deleted;
    for (const auto& note : chosen) {
        // Writes go one at a time and stop at the first that fails, so deleted holds just the
        // songs that really went. With five chosen and the third failing, it holds two.
        if (!co_await awaitWrite(QPointer<QWidget>(self.data()), notes.deleteNote(note)))
            break;
        deleted << note;
    }
    if (!self)
        co_return;
    if (deleted.size() < chosen.size()) {
        // The selection stays as it was; the failure has been shown.
        scheduleRebuild();
        co_return;
    }
    m_selection.clear();
    scheduleRebuild();
    QPointer<QWidget> page(self.data());
    // The undo action owns its list of deleted songs, so it does not need the selection, which is
    // already empty. The page goes in as a QPointer because the screen may close before Undo is
    // tapped.
    showUndoSnackBar(this, QStringLiteral("%1 songs deleted").arg(n), [page, &notes, deleted] {
        for (const auto& note : deleted)
            startWrite(page, notes.restore(note));
    });
}

// Marks the selected songs finished and saves them one after another. The selection is emptied
// only when every save has succeeded; a failed one ends the run with the songs still selected.
QCoro::Task<> SongsHomeScreen::bulkFinish()
{
    QPointer<SongsHomeScreen> self(this);
    NotesController& notes = m_scope.notes();
    for (const auto& note : selectedNotes()) {
        // A song that is already finished needs no write.
        if (note->finished)
            continue;
        note->finished = true;
        if (!co_await awaitWrite(QPointer<QWidget>(self.data()), notes.save(note)))
            co_return;
    }
    if (!self)
        co_return;
    m_selection.clear();
    scheduleRebuild();
}

// Moves the selected songs to one folder picked by the user. The songs are fixed before the picker
// opens, and the selection is emptied only after the last move succeeds.
QCoro::Task<> SongsHomeScreen::bulkMove()
{
    QPointer<SongsHomeScreen> self(this);
    const RecordList<Note> chosen = selectedNotes();
    NotesController& notes = m_scope.notes();
    const std::optional<MoveResult> target = co_await pickFolder(this, notes.folders(), std::nullopt, false);
    // No target means that no folder was picked, so nothing moves and the selection stays.
    if (!target || !self)
        co_return;
    for (const auto& note : chosen)
        if (!co_await awaitWrite(QPointer<QWidget>(self.data()), notes.moveNote(note, target->folderId)))
            co_return;
    if (!self)
        co_return;
    m_selection.clear();
    scheduleRebuild();
}

// Takes the song by value, so the coroutine's own share keeps it alive through the dialog, the
// write and the undo, even when the list that offered it has been rebuilt.
QCoro::Task<> SongsHomeScreen::deleteCover(std::shared_ptr<Song> song)
{
    QPointer<SongsHomeScreen> self(this);
    const QString title = song->title.trimmed();
    // A title of "  Blue " is shown as "Blue" in quotes; a blank one becomes: this cover.
    const QString name = title.isEmpty() ? QStringLiteral("this cover") : QLatin1Char('"') + title + QLatin1Char('"');
    auto* dialog = new AlertDialog(QStringLiteral("deleteCover"));
    dialog->setTitle(QStringLiteral("Delete cover?"));
    dialog->setMessage(QStringLiteral("Delete ") + name + QStringLiteral("? It will also be removed from any setlists it’s in."));
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, false, QStringLiteral("deleteCover.cancel"));
    Button* remove =
        dialog->addAction(QStringLiteral("Delete"), ButtonKind::filled, true, QStringLiteral("deleteCover.confirm"));
    remove->setColours(uiColours().error, uiColours().onError);
    const QVariant answer = co_await showDialog(this, dialog, true, QStringLiteral("deleteCover"));
    if (!answer.toBool() || !self)
        co_return;
    SetlistController& setlists = m_scope.setlists();
    QList<SetlistMembership> memberships;
    try {
        // The answer lists the song's places in setlists. It is kept because restoreSong needs it
        // to undo the delete.
        memberships = co_await setlists.deleteSong(song);
    } catch (...) {
        showSaveFailure(QPointer<QWidget>(self.data()), std::current_exception());
        co_return;
    }
    // By now the cover is deleted. If the page is no longer shown, only the offer to undo is left
    // out.
    if (!isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    showUndoSnackBar(this, QStringLiteral("Cover deleted"), [&setlists, song, memberships] {
        fireAndForget(setlists.restoreSong(song, memberships));
    });
}
