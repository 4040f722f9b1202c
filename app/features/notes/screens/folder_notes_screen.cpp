/*
 * Shows the songs of one album, or the songs without an album when no id is given, with actions to
 * add, import, sort and delete. The screen keeps no copy of the data that it edits: every change
 * goes through the notes controller or a helper, and the controller's changed signal leads to a
 * rebuild. rebuild() replaces the bar and the scrolled content as a whole, while the scroller, the
 * layout and the floating button live as long as the screen. Menus and dialogs are coroutines that
 * check whether the page still exists before acting on it.
 */
#include "features/notes/screens/folder_notes_screen.h"

#include "core/async.h"
#include "features/notes/notes_controller.h"
#include "features/notes/screens/album_songs_picker.h"
#include "features/notes/screens/masonry_list.h"
#include "features/notes/screens/mass_import.h"
#include "features/notes/screens/note_card_actions.h"
#include "features/notes/screens/page_bar.h"
#include "features/notes/screens/rebuilt_scroller.h"
#include "features/notes/screens/song_actions.h"
#include "features/notes/screens/songs_scope.h"
#include "features/notes/screens/songs_texts.h"
#include "features/notes/screens/songs_widgets.h"
#include "features/notes/screens/swipe_to_delete.h"
#include "kit/furniture/icon_button.h"
#include "kit/ui/extended_fab.h"
#include "kit/ui/navigator.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/route.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The enum value travels as the item's id in text form and is turned back into a NoteSort below.
// Closing the menu without a choice leaves the sort order alone.
QCoro::Task<> sortMenu(QPointer<QWidget> page, NotesController& notes, QWidget* anchor)
{
    QList<PopupMenuItem> items;
    for (NoteSort sort : {NoteSort::modified, NoteSort::created, NoteSort::title})
        items << PopupMenuItem{QString::number(int(sort)), noteSortLabel(sort), {}, true, notes.sort() == sort};
    const auto chosen = co_await showPopupMenu(anchor, items);
    if (page && chosen)
        notes.setSort(NoteSort(chosen->toInt()));
}

// The note is held by a shared pointer, so it stays valid while the question is open even if the
// list is rebuilt.
QCoro::Task<> swipeDelete(QPointer<QWidget> page, SongsScope& scope, std::shared_ptr<Note> note,
    std::function<void(bool)> answer)
{
    const bool yes = co_await confirmDeleteNote(page, *note);
    // The swiped card gets its answer in both cases, and before the deletion starts. The deletion
    // itself also needs the page to be still shown.
    answer(yes);
    if (yes && isStillShown(page))
        co_await deleteNoteWithUndo(page, scope, note);
}

} // namespace

FolderNotesScreen::FolderNotesScreen(SongsScope& scope, std::optional<QString> folderId, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_folderId(std::move(folderId)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("folderNotes"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_scroll = rebuiltScroller(Qt::ScrollBarAsNeeded);
    m_layout->addWidget(m_scroll, 1);
    // The button is a child of the screen but not part of the layout, so it floats over the list
    // and rebuild() has to place it by hand.
    m_fab = new ExtendedFab(QStringLiteral("add"), QString(), this);
    m_fab->setObjectName(QStringLiteral("folderNotes.fab"));
    connect(m_fab, &QAbstractButton::clicked, this, [this] {
        if (m_folderId)
            openAddSongs();
        else
            newIdea(this, m_scope.routes(), QString(), false);
    });
    connect(&m_scope.notes(), &NotesController::changed, this, &FolderNotesScreen::scheduleRebuild);
    rebuild();
}

// Gathers several changes into one rebuild: three signals in the same turn of the event loop queue
// a single timer. The delay also means that a signal sent from a click in the bar does not delete
// the bar while its button is still in the handler.
void FolderNotesScreen::scheduleRebuild()
{
    if (m_queued)
        return;
    m_queued = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void FolderNotesScreen::openAddSongs()
{
    if (m_folderId)
        fireAndForget(showAlbumSongsPicker(this, m_scope, *m_folderId));
}

void FolderNotesScreen::rebuild()
{
    // Cleared first, so that a change arriving during the rebuild queues another one.
    m_queued = false;
    NotesController& notes = m_scope.notes();
    const bool ready = notes.loaded();
    const auto folder = notes.folderById(m_folderId);
    // An album can only be called gone once the notes are loaded; before that, a missing folder
    // just means that it is not known yet.
    const bool gone = m_folderId && ready && !folder;
    QString title = !m_folderId ? QStringLiteral("Singles") : folder ? folder->name : QStringLiteral("Songs");
    // The list stays empty until loading is done, so the sort button is left out as well. Without
    // an album id the songs filed under kUnfiledId are taken.
    const RecordList<Note> songs = ready ? songsIn(notes.notes(), m_folderId ? m_folderId : kUnfiledId) : RecordList<Note>();

    QList<QWidget*> actions;
    auto* import = new IconButton(QStringLiteral("upload_file"), QStringLiteral("Import audio as songs"));
    import->setObjectName(QStringLiteral("folderNotes.import"));
    import->setEnabled(ready);
    connect(import, &QAbstractButton::clicked, this,
        [this] { fireAndForget(massImportAudioIdeas(this, m_scope, m_folderId.value_or(QString()))); });
    actions << import;
    if (!songs.isEmpty()) {
        auto* sort = new IconButton(QStringLiteral("sort"), QStringLiteral("Sort"));
        sort->setObjectName(QStringLiteral("folderNotes.sort"));
        connect(sort, &QAbstractButton::clicked, this,
            [this, sort] { fireAndForget(sortMenu(QPointer<QWidget>(this), m_scope.notes(), sort)); });
        actions << sort;
    }
    // Deleting the old bar also takes it out of the layout, and the new one goes in at index 0,
    // above the scroller.
    if (m_bar)
        delete m_bar;
    m_bar = new PageBar(QStringLiteral("folderNotes.bar"), title, actions);
    m_layout->insertWidget(0, m_bar);

    RebuiltContent content(m_scroll, QMargins(16, 8, 16, 96));
    QVBoxLayout* column = content.column();
    // Reset before the branches, because only the last one makes a list. Otherwise the pointer
    // would still name the list of an earlier rebuild.
    m_list = nullptr;
    // Covers both loading and a failed load: the label stays blank until there is an error to
    // report.
    if (!ready) {
        const QString error = notes.loadError();
        auto* text = new TextLabel(error.isEmpty() ? QString()
                                                   : QStringLiteral("Your songs couldn’t be read: ") + error
                                                       + QStringLiteral(" Nothing was changed on disk."),
            &TypeScale::bodyLarge, &ColorScheme::error);
        text->setObjectName(QStringLiteral("folderNotes.loadError"));
        text->setWordWrap(true);
        column->addWidget(text);
        column->addStretch(1);
    } else if (songs.isEmpty()) {
        // One part of the spare height goes above the panel and two below, so it sits somewhat
        // higher than the middle. With 300 to spare, that is 100 above and 200 below.
        column->addStretch(1);
        if (m_folderId)
            column->addWidget(makePanel({.name = QStringLiteral("emptyFolder"), .glyph = QStringLiteral("library_music"),
                .title = QStringLiteral("This album is empty"),
                .message = QStringLiteral("Fill it with songs you already have — pick them and they move onto this album."),
                .actionLabel = QStringLiteral("Add songs"), .actionGlyph = QStringLiteral("playlist_add"),
                .onAction = [this] { openAddSongs(); }}));
        else
            column->addWidget(makePanel({.name = QStringLiteral("emptyFolder"), .glyph = QStringLiteral("library_music"),
                .title = QStringLiteral("No songs here yet"),
                .message = QStringLiteral("Capture one — a melody, a lyric, a riff. Record audio and jot lyrics in the same place."),
                .actionLabel = QStringLiteral("New song"), .actionGlyph = QStringLiteral("add"),
                .onAction = [this] { newIdea(this, m_scope.routes(), QString(), false); }}));
        column->addStretch(2);
    } else {
        auto* list = new MasonryList(m_scroll);
        list->setObjectName(QStringLiteral("folderNotes.list"));
        m_list = list;
        QPointer<FolderNotesScreen> self(this);
        // The callback makes the card for an index on request. It captures songs by value, so an
        // index keeps meaning the same song even if the controller's list has changed since.
        list->setCards(int(songs.size()), 1, [self, songs](int index) -> QWidget* {
            const auto note = songs[index];
            NoteCard* card = makeNoteCard(self, self->m_scope, note, true, std::nullopt);
            SongsScope* scope = &self->m_scope;
            // The tap action is read from the card at the moment of the tap and may be empty.
            return new SwipeToDelete(card, [card] { if (card->parts().onTap) card->parts().onTap(); },
                [self, scope, note](std::function<void(bool)> answer) {
                    fireAndForget(swipeDelete(QPointer<QWidget>(self.data()), *scope, note, std::move(answer)));
                });
        });
        column->addWidget(list);
        column->addStretch(1);
    }
    content.install();

    m_fab->setLabel(m_folderId ? QStringLiteral("Add songs") : QStringLiteral("New song"));
    m_fab->setIconName(m_folderId ? QStringLiteral("playlist_add") : QStringLiteral("add"));
    // Hidden while nothing is loaded and when the album no longer exists, since adding songs would
    // have no target.
    m_fab->setVisible(ready && !gone);
    m_fab->updateGeometry();
    // The label and icon set above can change the button's width, so its position is worked out
    // again after the size update.
    m_fab->placeInParent();

    // Closes the screen when its album has been deleted. m_closing keeps later rebuilds from
    // queueing a second close.
    if (gone && !m_closing) {
        m_closing = true;
        // Deferred because rebuild() also runs from the constructor, before the screen can have
        // been placed in a route.
        QTimer::singleShot(0, this, [this] {
            if (Route* route = Route::of(this); route && route->isActive())
                closeRouteOf(this);
        });
    }
}

void FolderNotesScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), uiColours().surface);
}
