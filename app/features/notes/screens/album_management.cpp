/*
 * Runs the album actions of the songs screens as coroutines that ask first and write afterwards
 * through the NotesController. manageFolder is the hub: a row of its sheet closes the sheet with a
 * short string, and that string selects the follow-up, with deletion handed on to deleteFolder.
 * The page can vanish while a question is open, so it is held in a QPointer and tested with
 * isStillShown before a follow-up dialog opens. createFolder ends in openFolder, which pushes the
 * new album's page.
 */
#include "features/notes/screens/album_management.h"

#include "features/notes/notes_controller.h"
#include "features/notes/screens/folder_notes_screen.h"
#include "features/notes/screens/folder_picker_sheet.h"
#include "features/notes/screens/pick_appearance.h"
#include "features/notes/screens/song_actions.h"
#include "features/notes/screens/songs_scope.h"
#include "features/notes/screens/songs_texts.h"
#include "features/notes/screens/songs_widgets.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/card.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "kit/ui/undo_snack_bar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Builds one row of the manage sheet. The value does double duty: it ends the row's object name,
// and it is the result the sheet closes with, so a changed value must also be changed in the
// comparisons of manageFolder.
QWidget* entry(QWidget* sheet, const QString& value, const QString& glyph, const QString& label, ColourRole glyphColour)
{
    auto* card = new Card;
    card->setObjectName(QStringLiteral("manageAlbum.") + value);
    card->setClickable(true);
    card->setColourRole(&ColorScheme::surfaceContainerLow);
    card->setCornerRadii(CornerRadii::all(14));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(14);
    row->addWidget(new IconLabel(glyph, 22, glyphColour));
    row->addWidget(new TextLabel(label, &TypeScale::bodyLarge), 1);
    QObject::connect(card, &Card::clicked, sheet, [sheet, value] { closeRouteOf(sheet, value); });
    return card;
}

// Asks, deletes, then offers Undo. The shared folder pointer is a parameter by value, so the
// object lives on in the coroutine and later in the Undo closure, even after the controller has
// dropped the album.
QCoro::Task<> deleteFolder(QPointer<QWidget> page, SongsScope& scope, std::shared_ptr<Folder> folder)
{
    NotesController& notes = scope.notes();
    // Counted before the delete, for the wording only: 0 songs leaves the second sentence out, 1
    // gives "Its 1 song will be kept", 3 gives "Its 3 songs will be kept".
    const int count = notes.noteCountIn(folder->id);
    QString message = QStringLiteral("Delete \"") + folder->name + QStringLiteral("\"?");
    if (count > 0)
        message += QStringLiteral(" Its %1 %2 will be kept and moved to Singles.")
                       .arg(count)
                       .arg(count == 1 ? QStringLiteral("song") : QStringLiteral("songs"));
    auto* dialog = new AlertDialog(QStringLiteral("deleteAlbum"));
    dialog->setTitle(QStringLiteral("Delete album?"));
    dialog->setMessage(message);
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, false, QStringLiteral("deleteAlbum.cancel"));
    Button* remove = dialog->addAction(QStringLiteral("Delete"), ButtonKind::filled, true, QStringLiteral("deleteAlbum.confirm"));
    remove->setColours(uiColours().error, uiColours().onError);
    const QVariant answer = co_await showDialog(page, dialog, true, QStringLiteral("deleteAlbum"));
    // An empty QVariant converts to false, so an answer without a value counts as Cancel.
    if (!answer.toBool() || !isStillShown(page))
        co_return;
    // The ids that the delete returns are what restoreFolder needs to undo it, so they are
    // declared outside the try block and copied into the Undo closure.
    QStringList ids;
    try {
        ids = co_await notes.deleteFolder(folder);
    } catch (...) {
        // A failed delete stops here, so no Undo is offered for something that did not happen.
        showSaveFailure(page, std::current_exception());
        co_return;
    }
    if (!isStillShown(page))
        co_return;
    // The closure holds the controller by reference, so the controller must live at least as long
    // as the snack bar can be tapped.
    showUndoSnackBar(page, QStringLiteral("Album deleted"),
        [page, &notes, folder, ids] { startWrite(page, notes.restoreFolder(folder, ids)); });
}

} // namespace

void openFolder(QWidget* page, SongsScope& scope, std::optional<QString> folderId)
{
    // A page that has no navigator above it makes this a silent no-op, and the screen is not even
    // created.
    if (auto* navigator = Navigator::of(page))
        navigator->pushRoute(new Route(RouteKind::page, new FolderNotesScreen(scope, std::move(folderId)),
            QStringLiteral("album")));
}

QCoro::Task<> createFolder(QPointer<QWidget> page, SongsScope& scope)
{
    const std::optional<QString> name = co_await promptName(page, QStringLiteral("New album"));
    // Trimming serves the test only: a name of three blanks is refused, while " Demo " goes on to
    // createFolder with its blanks.
    if (!name || name->trimmed().isEmpty() || !isStillShown(page))
        co_return;
    std::shared_ptr<Folder> folder;
    try {
        folder = co_await scope.notes().createFolder(*name);
    } catch (...) {
        showSaveFailure(page, std::current_exception());
        co_return;
    }
    // The album exists by now whether or not the page is still there; the check only decides if
    // its page is opened.
    if (folder && isStillShown(page))
        openFolder(page, scope, folder->id);
}

QCoro::Task<> manageFolder(QPointer<QWidget> page, SongsScope& scope, std::shared_ptr<Folder> folder)
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("manageAlbum"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(16, 4, 16, 20);
    column->setSpacing(6);
    column->addWidget(entry(sheet, QStringLiteral("rename"), QStringLiteral("drive_file_rename_outline"),
        QStringLiteral("Rename album"), &ColorScheme::onSurfaceVariant));
    // Both variants close the sheet with the same "pin", because the write below is a toggle; the
    // pinned state changes nothing but the label.
    column->addWidget(folder->pinned ? entry(sheet, QStringLiteral("pin"), QStringLiteral("push_pin"),
                                           QStringLiteral("Unpin album"), &ColorScheme::onSurfaceVariant)
                                     : entry(sheet, QStringLiteral("pin"), QStringLiteral("push_pin"),
                                           QStringLiteral("Pin to top"), &ColorScheme::onSurfaceVariant));
    column->addWidget(entry(sheet, QStringLiteral("appearance"), QStringLiteral("palette"),
        QStringLiteral("Change appearance"), &ColorScheme::onSurfaceVariant));
    column->addWidget(entry(sheet, QStringLiteral("delete"), QStringLiteral("delete"), QStringLiteral("Delete album"),
        &ColorScheme::error));
    const QVariant answer = co_await showBottomSheet(page, sheet,
        {.showDragHandle = true, .fullHeight = false, .dismissible = true, .name = QStringLiteral("manageAlbum")});
    const QString choice = answer.toString();
    NotesController& notes = scope.notes();
    // Pinning asks nothing more, so it is started ahead of the page check and not awaited. The
    // other choices open a second dialog and therefore need a page that is still shown.
    if (choice == QLatin1String("pin")) {
        startWrite(page, notes.togglePinFolder(folder));
        co_return;
    }
    if (!isStillShown(page))
        co_return;
    if (choice == QLatin1String("rename")) {
        // The current name is passed along to the prompt. After the wait the page is tested again,
        // since it can go away while the name is being typed.
        const auto name = co_await promptName(page, QStringLiteral("Rename album"), folder->name);
        if (name && !name->trimmed().isEmpty() && isStillShown(page))
            co_await awaitWrite(page, notes.renameFolder(folder, *name));
    } else if (choice == QLatin1String("appearance")) {
        const auto look = co_await pickAppearance(page, scope, QStringLiteral("album"), folder->appearance);
        if (look && isStillShown(page))
            co_await awaitWrite(page, notes.setFolderAppearance(folder, *look));
    } else if (choice == QLatin1String("delete")) {
        co_await deleteFolder(page, scope, folder);
    }
}

QCoro::Task<> moveNoteTo(QPointer<QWidget> page, SongsScope& scope, std::shared_ptr<Note> note)
{
    // Two kinds of "none" must be kept apart: an empty result means nothing was picked and ends
    // the move, while a result whose folderId is empty is a real choice, the songs without an
    // album.
    const auto picked = co_await pickFolder(page, scope.notes().folders(), note->folderId, true);
    if (!picked || !isStillShown(page))
        co_return;
    co_await awaitWrite(page, scope.notes().moveNote(note, picked->folderId));
}
