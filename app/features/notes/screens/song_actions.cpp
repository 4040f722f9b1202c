/*
 * Carries out the actions that song pages share: saving, deleting with undo, finishing, opening
 * the editor, sending to the studio, and two dialogs. Writes pass through awaitWrite, which turns
 * an exception into a report, a message and false; startWrite wraps it for callers that do not
 * wait. Pages are held as guarded pointers across waits, because a page can disappear before its
 * write ends.
 */
#include "features/notes/screens/song_actions.h"

#include "core/async.h"
#include "features/notes/notes_controller.h"
#include "features/notes/screens/page_studio_presenter.h"
#include "features/notes/screens/songs_scope.h"
#include "features/notes/screens/songs_texts.h"
#include "features/practice/projects/send_to_studio.h"
#include "kit/furniture/app_routes.h"
#include "kit/ui/button.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_field.h"
#include "kit/ui/ui_theme.h"
#include "kit/ui/undo_snack_bar.h"

#include <QLineEdit>

namespace {

// Does nothing once the page is gone or has no host. The current message is hidden first, so the
// new one takes its place.
void showMessage(const QPointer<QWidget>& page, const QString& text, int durationMs)
{
    if (!isStillShown(page))
        return;
    if (auto* host = SnackBarHost::of(page)) {
        host->hideCurrent();
        host->show(text, std::nullopt, durationMs);
    }
}

// Presenter and note are held by the coroutine itself, because sendToStudio returns before the
// work is done. The performances controller is only referenced and must outlive it. An exception
// is reported here without a message on the page.
QCoro::Task<> studio(std::shared_ptr<PageStudioPresenter> presenter,
    PerformanceController& performances, Note note)
{
    try {
        co_await sendNoteToStudio(*presenter, performances, std::move(note));
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
}

} // namespace

void showSaveFailure(const QPointer<QWidget>& page, std::exception_ptr error)
{
    // Reported before the page is looked at, so the error is recorded even when nobody can see the
    // message.
    reportUncaughtError(error);
    showMessage(page, QStringLiteral("Couldn’t save your songs: ") + describeException(error), 4000);
}

QCoro::Task<bool> awaitWrite(QPointer<QWidget> page, QCoro::Task<> write)
{
    std::exception_ptr failure;
    try {
        co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        showSaveFailure(page, failure);
        co_return false;
    }
    co_return true;
}

void startWrite(QPointer<QWidget> page, QCoro::Task<> write)
{
    // The lambda captures nothing and takes its values as parameters. Parameters are kept in the
    // coroutine's frame, while captures would vanish with the temporary lambda at the end of this
    // statement.
    fireAndForget([](QPointer<QWidget> page, QCoro::Task<> write) -> QCoro::Task<> {
        co_await awaitWrite(page, std::move(write));
    }(page, std::move(write)));
}

void openSongEditor(QWidget* page, const AppRoutes& routes, std::shared_ptr<Note> note, const QString& folderId,
    bool record)
{
    if (!routes.songEditor)
        return;
    // Looked up before the editor is made, so that no editor is left without an owner when there
    // is no navigator.
    Navigator* navigator = Navigator::of(page);
    if (!navigator)
        return;
    QWidget* editor = routes.songEditor(std::move(note), folderId, record);
    if (editor)
        navigator->pushRoute(new Route(RouteKind::page, editor, QStringLiteral("songEditor")));
}

void newIdea(QWidget* context, const AppRoutes& routes, const QString& folderId, bool record)
{
    openSongEditor(context, routes, nullptr, folderId, record);
}

QCoro::Task<> deleteNoteWithUndo(QPointer<QWidget> page, SongsScope& scope, std::shared_ptr<Note> note)
{
    NotesController& notes = scope.notes();
    if (!co_await awaitWrite(page, notes.deleteNote(note)))
        co_return;
    // The page may have closed during the delete. The song is then deleted without an offer to
    // undo.
    if (!isStillShown(page))
        co_return;
    // The callback keeps the note alive for restore, but holds the controller by reference, so the
    // controller must outlive the snack bar.
    showUndoSnackBar(page, QStringLiteral("Song deleted"), [page, &notes, note] { startWrite(page, notes.restore(note)); });
}

QCoro::Task<> toggleFinished(QPointer<QWidget> page, SongsScope& scope, std::shared_ptr<Note> note)
{
    // The flag changes on the shared note itself, as save is given that note; the wording below
    // then follows the new value.
    note->finished = !note->finished;
    if (!co_await awaitWrite(page, scope.notes().save(note)))
        co_return;
    const QString title = displayTitle(*note);
    showMessage(page,
        note->finished ? QStringLiteral("🎉 “") + title + QStringLiteral("” marked as finished")
                       : QStringLiteral("“") + title + QStringLiteral("” back in progress"),
        2000);
}

void sendToStudio(QWidget* page, SongsScope& scope, const std::shared_ptr<Note>& note)
{
    auto presenter = std::make_shared<PageStudioPresenter>(page, scope.routes());
    // The note is copied here, so edits made to the shared one afterwards do not reach the send in
    // progress.
    fireAndForget(studio(presenter, scope.performances(), *note));
}

QCoro::Task<bool> confirmDeleteNote(QWidget* context, const Note& note)
{
    const QString title = note.title.trimmed();
    // A title of spaces counts as none, giving "Delete this song and any recordings"; otherwise
    // the trimmed title stands in quotes.
    const QString name = title.isEmpty() ? QStringLiteral("this song") : QLatin1Char('"') + title + QLatin1Char('"');
    auto* dialog = new AlertDialog(QStringLiteral("deleteSong"));
    dialog->setTitle(QStringLiteral("Delete song?"));
    dialog->setMessage(QStringLiteral("Delete ") + name
        + QStringLiteral(" and any recordings in it? It moves to the Trash for 30 days, so you can bring it back."));
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, false, QStringLiteral("deleteSong.cancel"));
    Button* remove = dialog->addAction(QStringLiteral("Delete"), ButtonKind::filled, true, QStringLiteral("deleteSong.confirm"));
    remove->setColours(uiColours().error, uiColours().onError);
    const QVariant answer = co_await showDialog(context, dialog, true, QStringLiteral("deleteSong"));
    // An invalid answer also reads as false, so closing without a choice never deletes.
    co_return answer.toBool();
}

QCoro::Task<std::optional<QString>> promptName(QWidget* context, QString title, QString initial)
{
    auto* dialog = new AlertDialog(QStringLiteral("nameDialog"));
    dialog->setTitle(title);
    auto* field = new TextField(QStringLiteral("nameDialog"));
    field->setHint(QStringLiteral("Album name"));
    field->setText(initial);
    QLineEdit* edit = field->edit();
    dialog->setContent(field);
    // The invalid value marks a cancel, which keeps it apart from an empty name that was saved.
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, QVariant(), QStringLiteral("nameDialog.cancel"));
    // Given as a function so that the text is read when Save is pressed; a plain value would hold
    // the text from when the dialog was built.
    dialog->addAction(QStringLiteral("Save"), ButtonKind::filled,
        std::function<QVariant()>([edit] { return QVariant(edit->text()); }), QStringLiteral("nameDialog.save"));
    QObject::connect(edit, &QLineEdit::returnPressed, dialog, [dialog, edit] { closeRouteOf(dialog, edit->text()); });
    // textEdited fires for the user's edits but not for setText, so the correction below does not
    // call this handler again.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        // A sentence starts with a capital, as a phone keyboard would type it.
        const int at = edit->cursorPosition() - 1;
        // Only the character just before the cursor is looked at; nothing happens unless it is a
        // lowercase letter.
        if (at < 0 || at >= text.size() || !text.at(at).isLower())
            return;
        // In "Vol. b" the b is at 5, with a space at 4 and a full stop at 3, so it becomes "Vol.
        // B". Without the space it stays as typed.
        const bool starts = at == 0 || (at >= 2 && text.at(at - 1) == QLatin1Char(' ') && text.at(at - 2) == QLatin1Char('.'));
        if (!starts)
            return;
        QString up = text;
        up[at] = text.at(at).toUpper();
        edit->setText(up);
        // setText moves the cursor to the end, which would disturb typing in the middle of the
        // name.
        edit->setCursorPosition(at + 1);
    });
    edit->setFocus();
    const QVariant answer = co_await showDialog(context, dialog, true, QStringLiteral("nameDialog"));
    // Saving an empty field gives a valid, empty string, so the caller must handle that case apart
    // from nullopt.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}
