/*
 * Lets the user put songs on one album or take them off, with a list that follows the controller.
 * A tap runs toggle, which starts a move and offers Undo but does not touch the rows; the
 * controller's changed signal leads to scheduleRebuild, and rebuild then makes all rows anew from
 * the current notes. Where the songs were when the sheet opened is recorded once in the
 * constructor, and toggle uses that record to send a song back.
 */
#include "features/notes/screens/album_songs_picker.h"

#include "features/notes/notes_controller.h"
#include "features/notes/screens/song_actions.h"
#include "features/notes/screens/songs_scope.h"
#include "features/notes/screens/songs_texts.h"
#include "features/notes/screens/songs_widgets.h"
#include "kit/furniture/elided_label.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/card.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "kit/ui/undo_snack_bar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The round badge at the start of a row. Its state is fixed at construction, which is enough
// because a rebuild replaces the whole row.
class RoundNote final : public QWidget
{
public:
    explicit RoundNote(bool inAlbum) : m_in(inAlbum) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& c = uiColours();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_in ? c.primaryContainer : c.surfaceContainerHighest);
        p.drawEllipse(QRectF(rect()));
        paintIcon(p, QRectF(rect()), QStringLiteral("music_note"), 20, m_in ? c.onPrimaryContainer : c.onSurfaceVariant);
    }

private:
    bool m_in;
};

// Names a move's target for the snack bar: no id gives Singles without quotes, a known id gives
// the quoted name, and an id that finds no folder gives the word "album" in quotes.
QString albumName(const NotesController& notes, const std::optional<QString>& id)
{
    if (!id)
        return QStringLiteral("Singles");
    const auto folder = notes.folderById(id);
    return QLatin1Char('"') + (folder ? folder->name : QStringLiteral("album")) + QLatin1Char('"');
}

} // namespace

AlbumSongsPicker::AlbumSongsPicker(SongsScope& scope, QString folderId, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_folderId(std::move(folderId))
{
    setObjectName(QStringLiteral("albumPicker"));
    // Has to be recorded before the first tap, and must not be refreshed later: after a move the
    // notes themselves no longer tell where they came from.
    for (const auto& note : scope.notes().heldNotes())
        m_homeOnOpen.insert(note->id, note->folderId);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 12);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    const auto folder = scope.notes().folderById(m_folderId);
    TextStyle titleStyle = uiTheme().text.titleMedium;
    titleStyle.weight = 800;
    head->addWidget(elidedText(QStringLiteral("Add songs to \"") + (folder ? folder->name : QStringLiteral("album"))
            + QLatin1Char('"'),
        titleStyle, &ColorScheme::onSurface, 1, QStringLiteral("albumPicker.title")), 1);
    auto* done = new Button(QStringLiteral("Done"), ButtonKind::text);
    done->setObjectName(QStringLiteral("albumPicker.done"));
    connect(done, &QAbstractButton::clicked, this, [this] { closeRouteOf(this); });
    head->addWidget(done);
    column->addLayout(head);
    auto* hint = new TextLabel(QStringLiteral("Tap a song to add it — tap again to take it off (it goes back where it was)."),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    hint->setWordWrap(true);
    column->addWidget(hint);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Viewport and list are both filled, since the list lies on top of the viewport. The colour is
    // read inside the callback, so a later run takes it from the theme then in force.
    auto sheetColour = [](QWidget* w) {
        w->setAutoFillBackground(true);
        followTheme(w, [w] {
            QPalette pal = w->palette();
            pal.setColor(QPalette::Window, uiColours().surfaceContainerLow);
            w->setPalette(pal);
        });
    };
    sheetColour(scroll->viewport());
    m_list = new QWidget;
    sheetColour(m_list);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 4, 0, 4);
    m_rows->setSpacing(6);
    scroll->setWidget(m_list);
    column->addWidget(scroll, 1);
    // A host of its own keeps the messages inside the sheet; toggle passes it to showUndoSnackBar
    // for that purpose.
    m_messages = new SnackBarHost(this);
    connect(&scope.notes(), &NotesController::changed, this, &AlbumSongsPicker::scheduleRebuild);
    rebuild();
}

// Merges bursts of changes: three signals before the event loop turns cause one rebuild. The delay
// also matters for a tap, because rebuild deletes the cards, and a card must not be deleted while
// its own clicked signal is still being delivered.
void AlbumSongsPicker::scheduleRebuild()
{
    if (m_queued)
        return;
    m_queued = true;
    // Having this as context drops the pending call if the picker is destroyed first.
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void AlbumSongsPicker::rebuild()
{
    // Cleared before the work begins, so a change that arrives during the rebuild can queue
    // another one.
    m_queued = false;
    // takeAt hands over only the layout item, so its widget needs a separate delete. For the
    // stretch and for other items without a widget that pointer is null, and deleting null does
    // nothing.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    NotesController& notes = m_scope.notes();
    int shown = 0;
    for (const auto& note : notes.notes()) {
        // Skipped songs are not counted either, so a list of nothing but empty songs still shows
        // the hint below.
        if (note->isEmpty())
            continue;
        ++shown;
        const bool in = note->folderId == m_folderId;
        auto* row = new Card;
        row->setObjectName(QStringLiteral("albumPicker.song.") + note->id);
        row->setClickable(true);
        row->setColourRole(&ColorScheme::surfaceContainerLow);
        row->setCornerRadii(CornerRadii::all(14));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 8, 12, 8);
        layout->setSpacing(12);
        layout->addWidget(new RoundNote(in));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        TextStyle titleStyle = uiTheme().text.bodyLarge;
        titleStyle.weight = 600;
        texts->addWidget(elidedText(displayTitle(*note), titleStyle, &ColorScheme::onSurface, 1));
        // Songs of other places say where they are. If the folder id finds no folder, the line is
        // left out instead of showing a made-up name.
        if (!in) {
            std::optional<QString> place;
            if (!note->folderId)
                place = QStringLiteral("Singles");
            else if (const auto folder = notes.folderById(note->folderId))
                place = folder->name;
            if (place)
                texts->addWidget(elidedText(QStringLiteral("On ") + *place, uiTheme().text.bodySmall,
                    &ColorScheme::onSurfaceVariant, 1, QStringLiteral("albumPicker.song.%1.place").arg(note->id)));
        }
        layout->addLayout(texts, 1);
        layout->addWidget(in ? new IconLabel(QStringLiteral("check_circle"), 24, &ColorScheme::primary)
                             : new IconLabel(QStringLiteral("add_circle_outline"), 24, &ColorScheme::onSurfaceVariant));
        // The row keeps the id and not the note, so toggle looks the song up at the time of the
        // tap and does nothing if it is gone.
        const QString id = note->id;
        connect(row, &Card::clicked, this, [this, id] { toggle(id); });
        m_rows->addWidget(row);
    }
    if (shown == 0) {
        auto* empty = new TextLabel(QStringLiteral("No songs yet — write them in the Songs space first."),
            &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
        empty->setObjectName(QStringLiteral("albumPicker.empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        // With the stretch at the end this centres the hint vertically; when there are songs, the
        // end stretch alone keeps them at the top.
        m_rows->addStretch(1);
        m_rows->addWidget(empty);
    }
    m_rows->addStretch(1);
}

// Works out the target from where the song is now and where it was on opening. With the sheet of
// album A, a song from B goes to A on the first tap and back to B on the second. A song that was
// on A from the start goes to Singles, then to A again.
void AlbumSongsPicker::toggle(const QString& noteId)
{
    NotesController& notes = m_scope.notes();
    const auto note = notes.byId(noteId);
    if (!note)
        return;
    // Read before the move starts, as Undo must return to the place held just before this tap,
    // which need not be the place on opening.
    const std::optional<QString> previous = note->folderId;
    const bool in = previous == m_folderId;
    // A song missing from the record, such as one added while the sheet is open, yields an empty
    // value here and so goes back to Singles.
    const std::optional<QString> home = m_homeOnOpen.value(noteId);
    std::optional<QString> target;
    if (in)
        target = home != m_folderId ? home : std::nullopt;
    else
        target = m_folderId;
    QPointer<QWidget> page(this);
    startWrite(page, notes.moveNote(note, target));
    const QString place = albumName(notes, target);
    // The wording follows the state before the tap: a song that was on the album has been moved
    // back, any other has been added.
    showUndoSnackBar(this, (in ? QStringLiteral("Moved back to ") : QStringLiteral("Added to ")) + place,
        [page, &notes, note, previous] { startWrite(page, notes.moveNote(note, previous)); }, m_messages);
}

QCoro::Task<> showAlbumSongsPicker(QWidget* page, SongsScope& scope, QString folderId)
{
    auto* picker = new AlbumSongsPicker(scope, std::move(folderId));
    co_await showBottomSheet(page, picker,
        {.showDragHandle = true, .fullHeight = true, .dismissible = true, .height = SheetHeight::fraction(0.75),
            .name = QStringLiteral("albumPicker")});
}
