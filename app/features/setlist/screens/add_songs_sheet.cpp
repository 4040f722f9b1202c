/*
 * Shows a searchable list of the user's own songs and covers, where a tap puts a song into a
 * setlist or takes it out. Search text, tab, completed filter and both controllers' changed
 * signals lead to refresh(), which throws the list away, reads the setlist again and lets
 * buildMine() or buildCovers() queue one closure per row in m_pending. fillMore() turns those
 * closures into widgets batch by batch as the list scrolls. Taps write through the
 * SetlistController, and a row's mark changes only when a refresh rebuilds the row.
 */
#include "features/setlist/screens/add_songs_sheet.h"

#include "core/async.h"
#include "kit/furniture/elided_label.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/card.h"
#include "kit/ui/chip.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "features/notes/notes_controller.h"
#include "features/setlist/live_song.h"
#include "features/setlist/setlist_controller.h"
#include "features/setlist/screens/gig_look.h"
#include "features/setlist/screens/setlist_scope.h"
#include "features/setlist/ui/song_tile.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Rows made per fillMore() call: 70 queued rows take three calls, making 30, 30 and 10.
constexpr size_t kRowBatch = 30;

// Case and outer spaces of the query are ignored, so " Blue " finds "Blue Moon". A blank query
// matches everything; an omitted b cannot match a query that has text.
bool matches(const QString& query, const QString& a, const QString& b = {})
{
    const QString q = query.trimmed().toLower();
    return q.isEmpty() || a.toLower().contains(q) || b.toLower().contains(q);
}

// The form in which titles are compared, so " Blue Moon " equals "blue moon". A blank title gives
// an empty key, which callers must rule out or all untitled items would count as one song.
QString key(const QString& title)
{
    return title.trimmed().toLower();
}

// One row: badge, title, subtitle and the in-set mark; a tap toggles.
Card* pickRow(const QString& name, const QString& badge, const QString& title, const QString& subtitle,
    const QColor& subtitleColour, bool inSetlist, std::function<void()> onTap)
{
    auto* card = new Card;
    card->setObjectName(name);
    card->setClickable(true);
    card->setProperty("inSetlist", inSetlist);
    // With the card as context, the handler is disconnected when the card is destroyed.
    QObject::connect(card, &Card::clicked, card, std::move(onTap));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    row->addWidget(new IconLabel(badge, 22, &ColorScheme::primary));
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    TextStyle style = uiTheme().text.titleSmall;
    style.weight = 700;
    column->addWidget(new ElidedLabel(title.trimmed().isEmpty() ? QStringLiteral("Untitled song") : title.trimmed(), style,
        uiColours().onSurface, 2));
    if (!subtitle.isEmpty())
        column->addWidget(new ElidedLabel(subtitle, uiTheme().text.bodySmall, subtitleColour, 1));
    row->addLayout(column, 1);
    row->addWidget(new IconLabel(inSetlist ? QStringLiteral("check_circle") : QStringLiteral("add_circle_outline"), 24,
        inSetlist ? uiColours().primary : uiColours().onSurfaceVariant));
    return card;
}

// A library song with the in-set mark; a tap adds or removes it.
QWidget* songPick(const Song& song, bool inSetlist, std::function<void()> onTap)
{
    auto* mark = new IconLabel(inSetlist ? QStringLiteral("check_circle") : QStringLiteral("add_circle_outline"), 24,
        inSetlist ? uiColours().primary : uiColours().onSurfaceVariant);
    auto* tile = new SongTile(song, SongTileParts{.trailing = mark, .onTap = std::move(onTap)});
    tile->setObjectName(QStringLiteral("addSongs.song.") + song.id);
    tile->setProperty("inSetlist", inSetlist);
    return tile;
}

QWidget* hint(const QString& text)
{
    auto* label = new TextLabel(text, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    label->setObjectName(QStringLiteral("addSongs.hint"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(24, 32, 24, 32);
    return label;
}

} // namespace

// Both controllers are held by reference and must outlive the sheet.
AddSongsSheet::AddSongsSheet(SetlistController& setlists, NotesController& notes, std::shared_ptr<Setlist> setlist,
    QWidget* parent)
    : QWidget(parent), m_setlists(setlists), m_notes(notes), m_setlist(std::move(setlist))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 12);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    auto* title = new TextLabel(QStringLiteral("Add songs"), &TypeScale::titleLarge);
    title->setObjectName(QStringLiteral("addSongs.title"));
    title->setWeight(800);
    header->addWidget(title, 1);
    auto* done = new Button(QStringLiteral("Done"), ButtonKind::text);
    done->setObjectName(QStringLiteral("addSongs.done"));
    connect(done, &QAbstractButton::clicked, this, [this]() { closeRouteOf(this); });
    header->addWidget(done);
    column->addLayout(header);

    auto* search = new TextField(QStringLiteral("addSongs.search"));
    search->setIconName(QStringLiteral("search"));
    search->setHint(QStringLiteral("Search songs…"));
    // The search field sits outside m_listLayout, so rebuilding the list on each change leaves the
    // field and its cursor alone.
    connect(search->edit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = text;
        refresh();
    });
    column->addWidget(search);

    m_tabs = new SegmentedControl(QStringLiteral("addSongs.tab"),
        {Segment{.label = QStringLiteral("My songs"), .key = QStringLiteral("mine")},
            Segment{.label = QStringLiteral("Covers"), .key = QStringLiteral("covers")}},
        m_tab);
    m_tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_tabs, &SegmentedControl::picked, this, [this](int index) {
        m_tab = index;
        refresh();
    });
    column->addWidget(m_tabs);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget follow the viewport's width and grow in height as rows are added.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    m_listLayout = new QVBoxLayout(inner);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidget(inner);
    column->addWidget(m_scroll, 1);
    // Makes more rows once the view is within one viewport height of the end: with maximum 2000
    // and a viewport of 600, from value 1400 on.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this]() {
        const QScrollBar* bar = m_scroll->verticalScrollBar();
        if (bar->value() >= bar->maximum() - m_scroll->viewport()->height())
            fillMore();
    });

    connect(&m_setlists, &SetlistController::changed, this, &AddSongsSheet::refresh);
    connect(&m_notes, &NotesController::changed, this, &AddSongsSheet::refresh);
    // Comes last because refresh() uses m_tabs, m_listLayout and, through the rows, everything set
    // up above.
    refresh();
}

// The controller's present record for this setlist, looked up by id at each use; the one passed to
// the constructor serves only when the controller does not hold it.
std::shared_ptr<Setlist> AddSongsSheet::current() const
{
    if (auto held = m_setlists.setlistById(m_setlist->id))
        return held;
    return m_setlist;
}

// Rebuilds the whole list for the present tab, query and filter. Only the first batch of rows is
// made here, which keeps a rebuild on each typed letter affordable for a long library.
void AddSongsSheet::refresh()
{
    m_tabs->setSelectedIndex(m_tab);
    // takeAt() only detaches an item, so the widget and its item are deleted separately. The
    // stretch item has no widget, and deleting null does nothing.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QSet<QString> inSetlist;
    for (const SetlistItem& row : current()->items)
        if (!row.isNoteRow() && row.songId)
            inSetlist.insert(*row.songId);
    // These three belong together: m_built indexes m_pending, and m_rows pointed into the box just
    // deleted. They must be reset before a build function fills them anew.
    m_pending.clear();
    m_built = 0;
    m_rows = nullptr;
    m_listLayout->addWidget(m_tab == 0 ? buildMine(inSetlist) : buildCovers(inSetlist));
    // Takes up the spare height, so a short list stays at the top.
    m_listLayout->addStretch(1);
    fillMore();
}

// Makes the next batch of queued rows. m_rows is null while a hint is shown instead of a list;
// once all rows exist, end equals m_built and nothing is added.
void AddSongsSheet::fillMore()
{
    if (!m_rows)
        return;
    const size_t end = std::min(m_pending.size(), m_built + kRowBatch);
    for (; m_built < end; ++m_built)
        m_rows->addWidget(m_pending[m_built]());
}

namespace {

// The library song standing for a note: linked to it, else an unlinked own song of its title.
std::shared_ptr<Song> mirrorOf(const SetlistController& setlists, const Note& note)
{
    const RecordList<Song> songs = setlists.songs();
    // All songs are checked for a link before any title is considered, so an unlinked song of the
    // same title earlier in the list cannot win over the linked one.
    for (const auto& s : songs)
        if (s->category == SongCategory::mySongs && s->sourceNoteId == note.id)
            return s;
    const QString title = key(note.title);
    // Without this, an untitled note would take the first untitled own song as its mirror.
    if (title.isEmpty())
        return nullptr;
    for (const auto& s : songs)
        if (s->category == SongCategory::mySongs && !s->sourceNoteId && key(s->title) == title)
            return s;
    return nullptr;
}

// The mirrors of every note at once: by link, else by the title of an unlinked own song.
struct Mirrors {
    QHash<QString, std::shared_ptr<Song>> linked;
    QHash<QString, std::shared_ptr<Song>> byTitle;

    // One pass over the songs replaces a mirrorOf() search per note. Both must keep the same rule,
    // or a row's mark and the song its tap removes would differ.
    explicit Mirrors(const SetlistController& setlists)
    {
        for (const auto& s : setlists.songs()) {
            if (s->category != SongCategory::mySongs)
                continue;
            // The first song for a link or title is kept, as mirrorOf() returns the first it
            // meets.
            if (s->sourceNoteId) {
                if (!linked.contains(*s->sourceNoteId))
                    linked.insert(*s->sourceNoteId, s);
            } else if (!byTitle.contains(key(s->title))) {
                byTitle.insert(key(s->title), s);
            }
        }
    }
    std::shared_ptr<Song> of(const Note& note) const
    {
        // value() gives a null pointer for an unknown id, which leads on to the title.
        if (auto s = linked.value(note.id))
            return s;
        const QString title = key(note.title);
        return title.isEmpty() ? nullptr : byTitle.value(title);
    }
};

} // namespace

// Lists notes first, then own songs that no note stands for. The rows themselves are only queued;
// the box returned holds just the filter chip or a hint until fillMore() runs.
QWidget* AddSongsSheet::buildMine(const QSet<QString>& inSetlist)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QList<std::shared_ptr<Note>> shownNotes;
    QSet<QString> noteTitles;
    for (const auto& note : m_notes.notes()) {
        if (note->isEmpty())
            continue;
        // Collected before query and filter apply, so a song sharing its title with a note stays
        // out of the list even when that note's row is filtered away.
        if (!key(note->title).isEmpty())
            noteTitles.insert(key(note->title));
        if (matches(m_query, note->title) && (!m_onlyCompleted || note->finished))
            shownNotes.append(note);
    }
    RecordList<Song> shownSongs;
    // Avoids showing one song twice: with a note "Blue Moon" and an unlinked song "blue moon",
    // only the note's row appears, and Mirrors finds that song for its mark.
    for (const auto& song : m_setlists.mySongs())
        if (!song->sourceNoteId && !noteTitles.contains(key(song->title)) && matches(m_query, song->title, song->artist))
            shownSongs.append(song);
    if (shownNotes.isEmpty() && shownSongs.isEmpty()) {
        column->addWidget(hint(m_onlyCompleted
                ? QStringLiteral("No completed songs match — finish one in the Songs space and it shows up here.")
                : QStringLiteral("No songs of yours yet. Write them in the Songs space — everything there is ready to pick.")));
        return box;
    }
    // Set only when there are rows to make; the chip goes into the same column first, so later
    // batches land below it.
    m_rows = column;
    auto* only = new Chip(QStringLiteral("Only completed songs"));
    only->setObjectName(QStringLiteral("addSongs.onlyCompleted"));
    only->setSelected(m_onlyCompleted);
    if (!m_onlyCompleted)
        only->setIconName(QStringLiteral("verified"));
    connect(only, &QAbstractButton::clicked, this, [this]() {
        m_onlyCompleted = !m_onlyCompleted;
        refresh();
    });
    column->addWidget(only, 0, Qt::AlignLeft);
    const QColor green = completedGreen();
    const Mirrors mirrors(m_setlists);
    for (const auto& note : shownNotes) {
        const std::shared_ptr<Song> mirror = mirrors.of(*note);
        // A note without a mirror has no library song yet and so cannot be in the setlist.
        const bool in = mirror && inSetlist.contains(mirror->id);
        QString subtitle = note->finished ? QStringLiteral("Finished") : QStringLiteral("In progress");
        if (note->key && !note->key->trimmed().isEmpty())
            subtitle += QStringLiteral(" · Key ") + note->key->trimmed();
        const QColor colour = note->finished ? green : uiColours().onSurfaceVariant;
        // The closure may run long after this function returns, so it captures by value; the
        // shared pointer keeps the note alive until then.
        m_pending.push_back([this, note, subtitle, colour, in]() -> QWidget* {
            // The tap handler gets its own copy of the note, as it stood when the row was made.
            const Note copy = *note;
            return pickRow(QStringLiteral("addSongs.note.") + note->id, QStringLiteral("mic"), note->title, subtitle, colour, in,
                [this, copy, in]() { fireAndForget(toggleNote(copy, in)); });
        });
    }
    for (const auto& song : shownSongs) {
        const bool in = inSetlist.contains(song->id);
        const QString id = song->id;
        m_pending.push_back([this, song, id, in]() -> QWidget* {
            return songPick(*song, in, [this, id, in]() {
                // The direction is fixed by the mark the row shows, while current() is called at
                // the tap and so gets the setlist as it is then.
                fireAndForget(in ? m_setlists.removeSongFromSetlist(current(), id) : m_setlists.addSongToSetlist(current(), id));
            });
        });
    }
    return box;
}

// Works like buildMine() but without notes or filter: each matching cover is queued as one row.
QWidget* AddSongsSheet::buildCovers(const QSet<QString>& inSetlist)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_rows = column;
    int shown = 0;
    for (const auto& song : m_setlists.covers()) {
        if (!matches(m_query, song->title, song->artist))
            continue;
        ++shown;
        const bool in = inSetlist.contains(song->id);
        const QString id = song->id;
        m_pending.push_back([this, song, id, in]() -> QWidget* {
            return songPick(*song, in, [this, id, in]() {
                fireAndForget(in ? m_setlists.removeSongFromSetlist(current(), id) : m_setlists.addSongToSetlist(current(), id));
            });
        });
    }
    if (shown == 0) {
        // No rows were queued, so the hint takes the list's place and fillMore() has nothing to
        // fill.
        m_rows = nullptr;
        column->addWidget(hint(QStringLiteral("No covers yet. Add them in the Songs space — search online or paste from the "
                                              "internet — and they show up here.")));
    }
    return box;
}

// Adds or removes the library song that stands for a note. The note is taken by value because a
// coroutine can outlast its caller's arguments, and after each wait only locals are used, not
// members of the sheet.
QCoro::Task<> AddSongsSheet::toggleNote(Note note, bool inSetlist)
{
    SetlistController& setlists = m_setlists;
    const std::shared_ptr<Setlist> setlist = current();
    if (inSetlist) {
        // Searched again rather than taken from the row, since the library may have changed since
        // the list was built. If no mirror is left there is nothing to remove.
        if (const std::shared_ptr<Song> mirror = mirrorOf(setlists, note)) {
            QCoro::Task<> removing = setlists.removeSongFromSetlist(setlist, mirror->id);
            co_await std::move(removing);
        }
        co_return;
    }
    // A song can only join a setlist by its id, so the note's library song must be obtained before
    // the setlist is touched.
    QCoro::Task<std::shared_ptr<Song>> mirroring = liveSongForNote(setlists, note);
    const std::shared_ptr<Song> song = co_await std::move(mirroring);
    // Without a song the setlist stays as it is.
    if (!song)
        co_return;
    QCoro::Task<> adding = setlists.addSongToSetlist(setlist, song->id);
    co_await std::move(adding);
}

QCoro::Task<> showAddSongsSheet(QWidget* context, SetlistScope& scope, std::shared_ptr<Setlist> setlist)
{
    auto* sheet = new AddSongsSheet(scope.setlists(), scope.notes(), std::move(setlist));
    sheet->setObjectName(QStringLiteral("addSongs"));
    QCoro::Task<QVariant> shown = showBottomSheet(context, sheet,
        BottomSheetOptions{.showDragHandle = true,
            .fullHeight = true,
            .height = SheetHeight::fraction(0.8),
            .name = QStringLiteral("addSongs")});
    co_await std::move(shown);
}
