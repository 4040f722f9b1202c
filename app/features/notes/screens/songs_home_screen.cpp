/*
 * Draws the songs home as a header above one scrolled column, and rebuilds that column from the
 * controllers whenever something it shows changes. User actions and controller signals do not edit
 * widgets: they change the shelf, album, filter, search text or selection and call
 * scheduleRebuild, which folds requests into one rebuild on the next turn of the event loop. The
 * rebuild replaces the content, keeps the scroll position and sets the create button to match. The
 * header is kept where possible so that the search field holds its focus, and gives way to a
 * selection bar while songs are selected. Pop-up menus and writes run as coroutines that check the
 * screen still exists after waiting.
 */
#include "features/notes/screens/songs_home_screen.h"

#include "core/async.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/banner_search_pill.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/page_body.h"
#include "kit/furniture/shell_metrics.h"
#include "kit/furniture/space_header.h"
#include "kit/furniture/text_controller.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/extended_fab.h"
#include "kit/ui/navigator.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/route.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "features/notes/notes_controller.h"
#include "features/notes/screens/album_shelf.h"
#include "features/notes/screens/continue_card.h"
#include "features/notes/screens/mass_import.h"
#include "features/notes/screens/masonry_list.h"
#include "features/notes/screens/notes_list_screen.h"
#include "features/notes/screens/song_actions.h"
#include "features/notes/screens/song_card.h"
#include "features/notes/screens/songs_scope.h"
#include "features/notes/screens/songs_widgets.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"
#include "features/setlist/ui/song_tile.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Turns titles into keys for matching without regard to case or outer spaces: " Blue Sky " and
// "blue sky" give one key. Blank titles are dropped, so untitled entries can't match each other.
// Callers must trim and lower what they look up in the same way.
QSet<QString> lowerTitles(const QStringList& titles)
{
    QSet<QString> out;
    for (const QString& t : titles) {
        const QString key = t.trimmed().toLower();
        if (!key.isEmpty())
            out.insert(key);
    }
    return out;
}

// A column padded by 20 px and at most 920 wide: the side pad of the songs home's lists.
QWidget* padded(QWidget* child)
{
    auto* outer = new QWidget;
    auto* layout = new QVBoxLayout(outer);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->addWidget(new PageBody(child, 920));
    return outer;
}

} // namespace

// Sets up the parts that outlive every rebuild: the search controller, the scroll area and the
// create button. The button is not in the layout but floats over the page, so placeInParent has to
// be called whenever its size or the page's changes.
SongsHomeScreen::SongsHomeScreen(SongsScope& scope, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_search(new TextController({}, this)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("songsHome"));
    // The list ends above the strip the shell's create button reaches into, so no card lies under it.
    m_layout->setContentsMargins(0, 0, 0, kCreateButtonRise);
    m_layout->setSpacing(0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("songsHome.scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_layout->addWidget(m_scroll, 1);
    m_fab = new ExtendedFab(QStringLiteral("add"), QString(), this);
    m_fab->setObjectName(QStringLiteral("songsHome.fab"));
    connect(m_fab, &QAbstractButton::clicked, this, [this] {
        // The shelf is read at the click, so this one connection serves both shelves. Without a
        // real album there is no folder to put a song in and the click does nothing.
        if (m_shelf == Shelf::covers)
            openAddCover();
        else if (const auto folder = folderIdForNew())
            newIdea(this, m_scope.routes(), *folder, false);
    });

    // One signal may follow another within a single change; all three lead to the same queued
    // rebuild.
    connect(&m_scope.notes(), &NotesController::changed, this, &SongsHomeScreen::scheduleRebuild);
    connect(&m_scope.setlists(), &SetlistController::changed, this, &SongsHomeScreen::scheduleRebuild);
    connect(&m_scope.performances(), &PerformanceController::changed, this, &SongsHomeScreen::scheduleRebuild);
    connect(&m_scope.themeController(), &ThemeController::changed, this, [this] {
        // Dropping the header here forces a new one in the new colours, since rebuildHeader would
        // otherwise keep it. It is deleted later, not at once, because the signal may have come
        // from something inside it.
        if (m_header) {
            m_header->deleteLater();
            m_header = nullptr;
        }
        scheduleRebuild();
    });
    // This is the one path from search text to list, for typing, clearing and setQuery alike.
    connect(m_search, &TextController::textChanged, this, [this](const QString&) { scheduleRebuild(); });
    // The list is laid out once the page has its size, so it is built once.
    rebuildHeader();
    scheduleRebuild();
}

SongsHomeScreen::~SongsHomeScreen() = default;

QString SongsHomeScreen::query() const { return m_search->text(); }

bool SongsHomeScreen::handleBack()
{
    if (m_selection.isEmpty())
        return false;
    clearSelection();
    return true;
}

// The create button uses this twice: updateFab to decide whether it shows on My songs, and its
// click to find the folder. Keeping one test for both means it is not shown where a click would do
// nothing.
std::optional<QString> SongsHomeScreen::folderIdForNew() const
{
    if (!m_albumId || *m_albumId == kUnfiledId)
        return std::nullopt;
    return m_albumId;
}

// Queues a single rebuild however often it is called in one turn: three toggles give one rebuild.
// The delay also matters because rebuild deletes the header and cards whose own signals lead here,
// which must not happen while they are still handling a click. As this is the timer's context, a
// destroyed screen is not called.
void SongsHomeScreen::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

// Rebuilds in a fixed order: header, page measures, content, then the button. The measures must
// come before buildContent, which reads m_columns and m_short.
void SongsHomeScreen::rebuild()
{
    // Cleared first, so that a change reported during the build queues another one.
    m_rebuildQueued = false;
    rebuildHeader();
    // Read before setWidget, which deletes the old content and with it the scroll range.
    const int scrollValue = m_scroll->verticalScrollBar()->value();
    // Before the page has a width, 1280 stands in for it.
    m_columns = songColumns(width() > 0 ? width() : 1280);
    m_short = isShortSpacePage(height());
    QWidget* content = buildContent();
    QPalette pal = content->palette();
    // Content and viewport get the same tint as paintEvent uses; otherwise their own palette
    // colour would cover it.
    pal.setColor(QPalette::Window, background());
    content->setPalette(pal);
    content->setAutoFillBackground(true);
    m_scroll->viewport()->setPalette(pal);
    m_scroll->viewport()->setAutoFillBackground(true);
    m_scroll->setWidget(content);
    if (content->layout())
        content->layout()->activate();
    m_scroll->verticalScrollBar()->setValue(scrollValue);
    updateFab();
}

// Makes the top bar fit the present state, replacing it only when needed. It runs from the
// constructor and from the queued rebuild, not straight from a click inside the bar, which is why
// the old one can be deleted on the spot.
void SongsHomeScreen::rebuildHeader()
{
    const bool selecting = !m_selection.isEmpty();
    const bool ready = m_scope.notes().loaded();
    // A selection bar is always rebuilt, as its count may have changed. The ordinary header
    // depends only on the shelf and on whether the songs are loaded, so typing in the search field
    // passes here without losing the cursor.
    if (m_header && !selecting && !m_headerIsSelection && m_headerShelf == m_shelf && m_headerReady == ready)
        return; // keep the header, and the focus of its search field
    if (m_header)
        delete m_header;
    m_header = selecting ? buildSelectionBar() : buildHeader();
    // What the header was built for is remembered, to be compared at the next rebuild.
    m_headerIsSelection = selecting;
    m_headerShelf = m_shelf;
    m_headerReady = ready;
    // Index 0 puts it above the scroll area, which the constructor added first.
    m_layout->insertWidget(0, m_header);
}

// Builds the ordinary header for the present shelf. Its choices are fixed at build time, so
// rebuildHeader must make a new one when the shelf or the loaded state changes.
QWidget* SongsHomeScreen::buildHeader()
{
    const bool ready = m_scope.notes().loaded();
    auto* sort = new IconButton(QStringLiteral("sort"), QStringLiteral("Sort"));
    sort->setObjectName(QStringLiteral("songsHome.sort"));
    sort->setEnabled(ready);
    connect(sort, &QAbstractButton::clicked, this, [this, sort] { openSortMenu(sort); });

    const bool mine = m_shelf == Shelf::mine;
    auto* trailing = new IconButton(mine ? QStringLiteral("upload_file") : QStringLiteral("library_add"),
        mine ? QStringLiteral("Import audio as songs") : QStringLiteral("Add a cover"));
    trailing->setObjectName(mine ? QStringLiteral("songsHome.import") : QStringLiteral("songsHome.addCover"));
    trailing->setFixedSize(42, 42);
    trailing->setColour(Qt::white);
    // Importing needs loaded songs, while adding a cover does not wait for them.
    trailing->setEnabled(ready || !mine);
    connect(trailing, &QAbstractButton::clicked, this, [this, mine] { mine ? startImport() : openAddCover(); });

    // The change callback is empty because the constructor already listens to m_search. That
    // controller belongs to the screen and not to the pill, so the search text survives a change
    // of header.
    auto* pill = new BannerSearchPill({
        .hint = mine ? QStringLiteral("Search songs & lyrics") : QStringLiteral("Search covers"),
        .onChange = [](const QString&) {},
        .controller = m_search,
        .onClear = [this] { m_search->clear(); },
        .trailing = trailing,
    });
    pill->setObjectName(QStringLiteral("songsHome.search"));
    auto* header = new SpaceHeader(m_scope,
        {.spaceId = QStringLiteral("songs"), .title = QStringLiteral("Songs"), .iconName = QStringLiteral("lyrics"),
            .subtitle = QStringLiteral("Your songs & covers, all in one place"), .actions = {sort}, .searchPill = pill});
    header->setObjectName(QStringLiteral("songsHome.header"));
    return header;
}

// Builds the bar shown while songs are selected. It stays a snapshot of the count, and each toggle
// brings a new bar.
QWidget* SongsHomeScreen::buildSelectionBar()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("songsHome.selection"));
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, uiColours().primaryContainer);
    bar->setPalette(pal);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 12, 12, 12);
    auto* cancel = new IconButton(QStringLiteral("close"), QStringLiteral("Cancel selection"));
    cancel->setObjectName(QStringLiteral("songsHome.selection.cancel"));
    cancel->setColour(uiColours().onPrimaryContainer);
    connect(cancel, &QAbstractButton::clicked, this, &SongsHomeScreen::clearSelection);
    row->addWidget(cancel);
    auto* title = new TextLabel(QStringLiteral("%1 selected").arg(m_selection.size()), &TypeScale::titleLarge,
        &ColorScheme::onPrimaryContainer);
    title->setObjectName(QStringLiteral("songsHome.selection.title"));
    title->setWeight(700);
    row->addWidget(title, 1);
    // One row for each bulk action; run points to the coroutine that its button starts.
    struct Action {
        const char* glyph;
        const char* tip;
        const char* name;
        QCoro::Task<> (SongsHomeScreen::*run)();
    };
    for (const Action& a : {Action{"drive_file_move", "Move to album", "move", &SongsHomeScreen::bulkMove},
             Action{"done_all", "Mark as finished", "finish", &SongsHomeScreen::bulkFinish},
             Action{"delete", "Delete", "delete", &SongsHomeScreen::bulkDelete}}) {
        auto* button = new IconButton(QString::fromLatin1(a.glyph), QString::fromUtf8(a.tip));
        button->setObjectName(QStringLiteral("songsHome.selection.") + QString::fromLatin1(a.name));
        button->setColour(uiColours().onPrimaryContainer);
        // The member pointer is copied, since a refers to an element of the temporary list, which
        // is gone once the loop ends and long before a click.
        const auto run = a.run;
        connect(button, &QAbstractButton::clicked, this, [this, run] { fireAndForget((this->*run)()); });
        row->addWidget(button);
    }
    return bar;
}

// Builds the whole scrolled column anew and hands it to rebuild without a parent; setWidget then
// takes ownership. Until the songs are loaded it holds only an error or a progress ring, so the
// code after that may rely on loaded songs.
QWidget* SongsHomeScreen::buildContent()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("songsHome.content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, m_short ? 8 : 16, 0, 120);
    column->setSpacing(m_short ? 8 : 14);
    // Only buildMineList sets this again, so songList answers null on the covers shelf, while
    // loading and when no song is visible.
    m_list = nullptr;

    NotesController& notes = m_scope.notes();
    if (!notes.loaded()) {
        if (!notes.loadError().isEmpty()) {
            auto* error = new TextLabel(QStringLiteral("Your songs couldn’t be read: ") + notes.loadError()
                    + QStringLiteral(" Nothing was changed on disk."),
                &TypeScale::bodyLarge, &ColorScheme::error);
            error->setObjectName(QStringLiteral("songsHome.loadError"));
            error->setWordWrap(true);
            error->setAlignment(Qt::AlignCenter);
            column->addStretch(1);
            column->addWidget(padded(error));
        } else {
            auto* progress = new CircularProgress;
            progress->setObjectName(QStringLiteral("songsHome.progress"));
            column->addStretch(1);
            column->addWidget(progress, 0, Qt::AlignHCenter);
        }
        // With one part of stretch above and two below, the message sits a third of the way down
        // the spare height.
        column->addStretch(2);
        return content;
    }

    // The song counts, the song to continue and the visible songs come from this one view, so they
    // agree within a build.
    const HomeView view = homeView(notes, m_albumId, m_filter, query());
    const int coverCount = int(m_scope.setlists().covers().size());
    auto* shelf = new SegmentedControl(QStringLiteral("songsHome.shelf"),
        {{QStringLiteral("My songs (%1)").arg(view.scoped.size()), {}, QStringLiteral("mine")},
            {QStringLiteral("Covers (%1)").arg(coverCount), {}, QStringLiteral("covers")}},
        m_shelf == Shelf::mine ? 0 : 1);
    connect(shelf, &SegmentedControl::picked, this, [this](int i) { setShelf(i == 0 ? Shelf::mine : Shelf::covers); });
    column->addWidget(padded(shelf));

    const bool searching = !query().trimmed().isEmpty();
    // The continue card, albums and filter make way for results during a search. The chosen album
    // and filter are kept, and are still passed to homeView.
    if (m_shelf == Shelf::mine && !searching) {
        if (view.continueSong) {
            // The shared pointer is copied, because view ends with this method while the card's
            // callback lives on.
            const auto song = view.continueSong;
            column->addWidget(padded(new ContinueCard(*song, [this, song] { openSong(song); }, m_short)));
        }
        column->addWidget(new AlbumShelf(notes, m_scope.imageStorage(), m_albumId,
            [this](std::optional<QString> id) { setAlbum(std::move(id)); }, [this] { openAlbums(); }, background()));
        const int finished = view.finished;
        // The segments must stand in the order of StatusFilter's values, as the index is cast to
        // the enum and back. With 12 songs in scope and 5 finished, the labels read 7 in progress
        // and 5 finished.
        auto* filter = new SegmentedControl(QStringLiteral("songsHome.filter"),
            {{QStringLiteral("All"), {}, QStringLiteral("all")},
                {QStringLiteral("In progress (%1)").arg(view.scoped.size() - finished), {}, QStringLiteral("working")},
                {QStringLiteral("Finished (%1)").arg(finished), {}, QStringLiteral("finished")}},
            int(m_filter));
        connect(filter, &SegmentedControl::picked, this, [this](int i) {
            m_filter = StatusFilter(i);
            scheduleRebuild();
        });
        column->addWidget(padded(filter));
    }

    QWidget* list = m_shelf == Shelf::mine ? buildMineList(column, view) : buildCoversList(column);
    if (list)
        column->addWidget(padded(list));
    column->addStretch(1);
    return content;
}

// Gives the songs as a masonry list, or a panel that explains why there are none. Demo and gig
// marks are found by title alone, so two songs with the same title get the same marks.
QWidget* SongsHomeScreen::buildMineList(QVBoxLayout*, const HomeView& view)
{
    NotesController& notes = m_scope.notes();
    if (view.visible.isEmpty()) {
        // A search without results is reported as such before the album or filter is considered.
        if (!query().trimmed().isEmpty())
            return makePanel({.name = QStringLiteral("noMatches"), .glyph = QStringLiteral("search_off"),
                .title = QStringLiteral("No matches for “") + query().trimmed() + QStringLiteral("”"),
                .message = QStringLiteral("Try a different word, or check the other shelf."), .roundBadge = false});
        std::optional<QString> albumName;
        // The unfiled choice is not a folder, and an id may no longer have one; in both cases no
        // album name is passed on.
        if (m_albumId && *m_albumId != kUnfiledId)
            if (const auto folder = notes.folderById(m_albumId))
                albumName = folder->name;
        // The last argument tells an album with no songs at all from one whose songs the filter
        // hides.
        const PanelText text = emptySongsText(m_filter, !notes.heldNotes().isEmpty(),
            m_albumId == kUnfiledId, albumName, m_albumId.has_value() && view.scoped.isEmpty());
        return makePanel({.name = QStringLiteral("emptySongs"), .glyph = QStringLiteral("music_note"),
            .title = text.title, .message = text.message});
    }
    QStringList demoTitles, gigTitles;
    for (const auto& project : m_scope.performances().projects())
        demoTitles << project->title;
    for (const auto& song : m_scope.setlists().mySongs())
        gigTitles << song->title;
    // These sets and the album names are gathered once per build, so that each card needs only a
    // lookup instead of a walk through every project and song.
    const QSet<QString> demos = lowerTitles(demoTitles);
    const QSet<QString> gigs = lowerTitles(gigTitles);
    QHash<QString, QString> albumNames;
    for (const auto& folder : notes.folders())
        albumNames.insert(folder->id, folder->name);

    auto* list = new MasonryList(m_scroll);
    list->setObjectName(QStringLiteral("songsHome.list"));
    m_list = list;
    const RecordList<Note> visible = view.visible;
    QPointer<SongsHomeScreen> self(this);
    // The card maker owns copies of everything it looks up. An index therefore still means the
    // same song if the controller's list changes while this list is on screen.
    list->setCards(int(visible.size()), m_columns, [self, visible, demos, gigs, albumNames](int index) -> QWidget* {
        const auto note = visible[index];
        const QString key = note->title.trimmed().toLower();
        std::optional<QString> album;
        // A song whose folder id is unknown is shown without an album name.
        if (note->folderId && albumNames.contains(*note->folderId))
            album = albumNames.value(*note->folderId);
        SongsHomeScreen* home = self.data();
        QPointer<QWidget> page(home);
        return new SongCard(note, home->m_scope.imageStorage(),
            {.hasDemo = !key.isEmpty() && demos.contains(key),
                .onGig = !key.isEmpty() && gigs.contains(key),
                .albumName = album,
                .selected = home->m_selection.contains(note->id),
                .query = home->query(),
                .onTap = [self, note] {
                    if (!self)
                        return;
                    // The first selected song changes what a tap means: from then on taps select
                    // or deselect until the selection is empty again. A long press toggles in
                    // either state.
                    if (self->m_selection.isEmpty())
                        self->openSong(note);
                    else
                        self->toggleSelect(note->id);
                },
                .onLongPress = [self, note] { if (self) self->toggleSelect(note->id); },
                .onToggleFinished = [self, page, note] {
                    if (self) fireAndForget(toggleFinished(page, self->m_scope, note));
                },
                .onStudio = [self, note] { if (self) sendToStudio(self, self->m_scope, note); },
                .onDelete = [self, page, note] {
                    if (self) fireAndForget(deleteNoteWithUndo(page, self->m_scope, note));
                }});
    });
    return list;
}

// Gives the covers as a plain column of tiles. An empty shelf invites the user to add a cover,
// while a search that finds nothing only says so.
QWidget* SongsHomeScreen::buildCoversList(QVBoxLayout*)
{
    const RecordList<Song> covers = m_scope.setlists().covers();
    if (covers.isEmpty())
        return makePanel({.name = QStringLiteral("emptyCovers"), .glyph = QStringLiteral("library_music"),
            .title = QStringLiteral("No covers yet"),
            .message = QStringLiteral("Covers arrive ready to play: search online and the lyrics come along, or paste "
                                      "a chord sheet from any site."),
            .actionLabel = QStringLiteral("Add a cover"), .actionGlyph = QStringLiteral("add"),
            .onAction = [this] { openAddCover(); }});
    const QString q = query().trimmed().toLower();
    RecordList<Song> shown;
    for (const auto& song : covers)
        if (q.isEmpty() || song->title.toLower().contains(q))
            shown << song;
    if (shown.isEmpty())
        return makePanel({.name = QStringLiteral("noMatches"), .glyph = QStringLiteral("search_off"),
            .title = QStringLiteral("No matches for “") + query().trimmed() + QStringLiteral("”"),
            .message = QStringLiteral("Try a different word, or check the other shelf."), .roundBadge = false});
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("songsHome.list"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 12, 0, 0);
    rows->setSpacing(10);
    for (const auto& song : shown) {
        auto* more = new IconButton(QStringLiteral("more_vert"), QStringLiteral("More"));
        more->setObjectName(QStringLiteral("songsHome.cover.%1.menu").arg(song->id));
        QPointer<SongsHomeScreen> self(this);
        connect(more, &QAbstractButton::clicked, this, [self, more, song] {
            // The coroutine takes its values as parameters, not captures. Parameters are copied
            // into its frame, whereas captures would vanish with the temporary lambda at the first
            // wait.
            fireAndForget([](QPointer<SongsHomeScreen> self, QWidget* anchor, std::shared_ptr<Song> song) -> QCoro::Task<> {
                QList<PopupMenuItem> items;
                items << PopupMenuItem{QStringLiteral("edit"), QStringLiteral("Edit"), QStringLiteral("edit")};
                items << PopupMenuItem{QStringLiteral("delete"), QStringLiteral("Delete"), QStringLiteral("delete")};
                const auto chosen = co_await showPopupMenu(anchor, items);
                // While the menu was open the screen may have gone, or the menu may have been
                // closed without a choice.
                if (!self || !chosen)
                    co_return;
                if (*chosen == QLatin1String("edit"))
                    self->editCover(song);
                else
                    co_await self->deleteCover(song);
            }(self, more, song));
        });
        rows->addWidget(new SongTile(*song, {.trailing = more, .onTap = [self, song] {
            if (self)
                self->openCover(song);
        }}));
    }
    return list;
}

// Sets the create button's label and whether it shows. On My songs it needs both loaded songs and
// a real album; with all albums or the unfiled songs chosen it is hidden.
void SongsHomeScreen::updateFab()
{
    const bool ready = m_scope.notes().loaded();
    if (m_shelf == Shelf::covers) {
        m_fab->setLabel(QStringLiteral("Add cover"));
        m_fab->setVisible(true);
    } else if (folderIdForNew() && ready) {
        m_fab->setLabel(QStringLiteral("Song in album"));
        m_fab->setVisible(true);
    } else {
        m_fab->setVisible(false);
    }
    m_fab->updateGeometry();
    // A new label changes the button's width, so it is placed again to stay where it belongs.
    m_fab->placeInParent();
}

// Mixes each channel on its own and rounds to the nearest whole: a surface of 250 with a seed of
// 50 gives 237.5 + 2.5 = 240.
QColor SongsHomeScreen::background() const
{
    const QColor surface = uiColours().surface;
    const QColor seed = m_scope.themeController().spaceSeed(QStringLiteral("songs"));
    auto mix = [](int a, int b) { return int(std::lround(a * 0.95 + b * 0.05)); };
    return QColor(mix(surface.red(), seed.red()), mix(surface.green(), seed.green()), mix(surface.blue(), seed.blue()));
}

// Fills what the header and scroll area leave free, such as the strip kept at the bottom, so that
// it matches the list.
void SongsHomeScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), background());
}

// Rebuilds only when the new size changes the number of columns or crosses the short-page limit;
// other sizes are left to the layouts. The floating button must be moved every time.
void SongsHomeScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (songColumns(width()) != m_columns || isShortSpacePage(height()) != m_short)
        scheduleRebuild();
    m_fab->placeInParent();
}

// Picking the present shelf again does nothing, and so keeps the selection. A real change empties
// it, since the bulk actions work on songs and not on covers. Album, filter and search text carry
// over.
void SongsHomeScreen::setShelf(Shelf shelf)
{
    if (shelf == m_shelf)
        return;
    m_shelf = shelf;
    m_selection.clear();
    scheduleRebuild();
}

// No value stands for all albums. The selection is kept, so songs can be gathered from several
// albums.
void SongsHomeScreen::setAlbum(std::optional<QString> albumId)
{
    m_albumId = std::move(albumId);
    scheduleRebuild();
}

void SongsHomeScreen::toggleSelect(const QString& id)
{
    // remove answers whether the id was there, so one call both tests and deselects: from {a, b},
    // toggling b leaves {a}, and toggling it again restores it.
    if (!m_selection.remove(id))
        m_selection.insert(id);
    scheduleRebuild();
}

void SongsHomeScreen::clearSelection()
{
    m_selection.clear();
    scheduleRebuild();
}

// Walks all songs of the controller, not only the visible ones, so a song selected before a search
// or filter hid it still counts. Songs come in the controller's order, not that of selection, and
// ids without a song are passed over.
RecordList<Note> SongsHomeScreen::selectedNotes() const
{
    RecordList<Note> out;
    for (const auto& note : m_scope.notes().notes())
        if (m_selection.contains(note->id))
            out << note;
    return out;
}

void SongsHomeScreen::openSong(const std::shared_ptr<Note>& note) { openSongEditor(this, m_scope.routes(), note); }

// Opens the cover if the route is provided. The navigator is looked up before the page is made, so
// no page is created without something to take it, and a null page is not pushed.
void SongsHomeScreen::openCover(const std::shared_ptr<Song>& song)
{
    const AppRoutes& routes = m_scope.routes();
    if (!routes.stageView)
        return;
    if (auto* navigator = Navigator::of(this))
        if (QWidget* page = routes.stageView(song, nullptr, false, {}))
            navigator->pushRoute(new Route(RouteKind::page, page, QStringLiteral("stageView")));
}

// Follows the same order of checks as openCover, and opens the editor for the covers category.
void SongsHomeScreen::editCover(const std::shared_ptr<Song>& song)
{
    const AppRoutes& routes = m_scope.routes();
    if (!routes.librarySongEditor)
        return;
    if (auto* navigator = Navigator::of(this))
        if (QWidget* page = routes.librarySongEditor(song, SongCategory::covers))
            navigator->pushRoute(new Route(RouteKind::page, page, QStringLiteral("librarySongEditor")));
}

void SongsHomeScreen::openAlbums()
{
    if (auto* navigator = Navigator::of(this))
        navigator->pushRoute(new Route(RouteKind::page, new NotesListScreen(m_scope), QStringLiteral("albums")));
}

void SongsHomeScreen::startImport() { fireAndForget(massImportAudioIdeas(this, m_scope, QString())); }

void SongsHomeScreen::openAddCover()
{
    if (m_scope.routes().addCover)
        m_scope.routes().addCover(this);
}

// Lets the user choose the sort order, with the present one marked. As in the cover menu, the
// coroutine gets its values as parameters so that they outlast the lambda.
void SongsHomeScreen::openSortMenu(QWidget* anchor)
{
    fireAndForget([](QPointer<SongsHomeScreen> self, QWidget* anchor) -> QCoro::Task<> {
        NotesController& notes = self->m_scope.notes();
        QList<PopupMenuItem> items;
        // Each item's id is the enum's number as text, which is turned back into a NoteSort after
        // the choice: a value of 1 travels as "1".
        for (NoteSort sort : {NoteSort::modified, NoteSort::created, NoteSort::title})
            items << PopupMenuItem{QString::number(int(sort)), noteSortLabel(sort), {}, true, notes.sort() == sort};
        const auto chosen = co_await showPopupMenu(anchor, items);
        // The screen is checked again after the wait, and the controller is reached through it.
        if (self && chosen)
            self->m_scope.notes().setSort(NoteSort(chosen->toInt()));
    }(QPointer<SongsHomeScreen>(this), anchor));
}

// Goes through the search controller, so the field shows the text and the list is rebuilt just as
// if it had been typed.
void SongsHomeScreen::setQuery(const QString& query) { m_search->setText(query); }
