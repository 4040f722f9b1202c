/*
 * Runs the page of a single gig or setlist: title bar, running order, dock and, on a wide window,
 * a song preview. The page is rebuilt from the controller's current setlist on each change, so
 * handlers write to the controller and leave the widgets alone. Rows are made in batches from a
 * copy taken at the rebuild, and more follow while the user scrolls. Dialogs and writes are
 * coroutines started from menus and buttons; after a wait they check that the page still exists
 * and is shown, then fetch the setlist again before writing.
 */
#include "features/setlist/screens/setlist_detail_screen.h"

#include "core/app_log.h"
#include "core/async.h"
#include "features/setlist/export_file.h"
#include "features/setlist/gig_inputs.h"
#include "features/setlist/running_order.h"
#include "features/setlist/running_order_text.h"
#include "features/setlist/screens/add_songs_sheet.h"
#include "features/setlist/screens/checklist_sheet.h"
#include "features/setlist/screens/gig_actions.h"
#include "features/setlist/screens/gig_details_sheet.h"
#include "features/setlist/screens/gig_look.h"
#include "features/setlist/screens/pdf_mode_sheet.h"
#include "features/setlist/screens/played_progress.h"
#include "features/setlist/screens/running_order_rows.h"
#include "features/setlist/screens/setlist_header.h"
#include "features/setlist/screens/setlist_qr_dialog.h"
#include "features/setlist/screens/setlist_scope.h"
#include "features/setlist/screens/song_preview_pane.h"
#include "features/setlist/setlist_controller.h"
#include "features/setlist/setlist_pdf.h"
#include "features/setlist/song_length.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/last_location.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/chip.h"
#include "kit/ui/navigator.h"
#include "kit/ui/reorderable_list.h"
#include "kit/ui/route.h"
#include "kit/ui/share_actions.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_prompt.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"
#include "kit/ui/undo_snack_bar.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// About a screenful; more follow as the list scrolls.
constexpr int kRowBatch = 12;
// Rows a jump needs below its target to fill the view.
constexpr int kRowsOnScreen = 8;
// Each wording also becomes part of its chip's object name, so editing a text changes that name
// too.
const QStringList cueSuggestions{QStringLiteral("Capo 2"), QStringLiteral("Start soft"),
    QStringLiteral("Watch the key change"), QStringLiteral("Big finish"), QStringLiteral("Talk first")};

QString shareTitle(const Setlist& s)
{
    return s.name.trimmed().isEmpty() ? QStringLiteral("Setlist") : s.name.trimmed();
}

// Used for the title label and for measuring it in layoutBar(). If the two differed, the bar's
// height would be chosen for text of another size.
TextStyle barTitleStyle()
{
    TextStyle style = uiTheme().text.titleLarge;
    style.weight = 700;
    style.size *= textScaleFactor();
    return style;
}

} // namespace

// The setlist must not be null. m_id is read from m_opened because the parameter has been moved
// from by then, which requires m_opened to be declared before m_id in the class.
SetlistDetailScreen::SetlistDetailScreen(SetlistScope& scope, std::shared_ptr<Setlist> setlist, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_opened(std::move(setlist)), m_id(m_opened->id)
{
    setObjectName(QStringLiteral("gigPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new QWidget;
    m_bar->setObjectName(QStringLiteral("gigPage.bar"));
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(4, 0, 4, 0);
    bar->setSpacing(8);
    auto* back = new IconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"));
    back->setObjectName(QStringLiteral("gigPage.back"));
    connect(back, &QAbstractButton::clicked, this, [this]() {
        if (Navigator* nav = Navigator::of(this))
            nav->maybePop();
    });
    bar->addWidget(back);
    m_title = new ElidedLabel(QString(), barTitleStyle(), uiColours().onSurface, 2);
    m_title->setObjectName(QStringLiteral("gigPage.title"));
    bar->addWidget(m_title, 1, Qt::AlignVCenter);
    auto* menu = new IconButton(QStringLiteral("more_vert"), QStringLiteral("More"));
    menu->setObjectName(QStringLiteral("gigPage.menu"));
    connect(menu, &QAbstractButton::clicked, this, &SetlistDetailScreen::showMenu);
    bar->addWidget(menu);
    column->addWidget(m_bar);

    auto* content = new QWidget;
    m_contentLayout = new QVBoxLayout(content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content, 1);

    // The first build waits for the page's real width (narrow and wide lay out differently), so a
    // long set is not built twice on opening.
    connect(&m_scope.setlists(), &SetlistController::changed, this, [this]() {
        // Changes before the first build can be ignored, since that build reads the current
        // setlist anyway.
        if (m_built)
            rebuild();
    });
    fireAndForget(LastLocation::save(m_scope.preferences(), m_id, QStringLiteral("setlist"), m_opened->name));
    followTheme(this, [this]() {
        if (m_built)
            rebuild();
    });
}

SetlistDetailScreen::~SetlistDetailScreen() = default;

// Answers the controller's version when it has one, else the object the page was opened with, for
// instance after a deletion. The result is therefore not null, but it may be a different object
// from call to call, which is why code asks again after a wait.
std::shared_ptr<Setlist> SetlistDetailScreen::current() const
{
    if (auto held = m_scope.setlists().setlistById(m_id))
        return held;
    return m_opened;
}

void SetlistDetailScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), uiColours().surface);
}

void SetlistDetailScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutBar();
    // Resizing within one layout only adjusts the bar. A rebuild is needed for the first layout
    // and when the width crosses wideFrom; an empty setlist looks the same on both sides of that
    // limit, so it is left alone.
    if (!m_built || ((width() >= wideFrom) != m_wide && !current()->items.isEmpty()))
        rebuild();
}

void SetlistDetailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Covers a page that is shown without having been built by a resize.
    if (!m_built)
        rebuild();
}

void SetlistDetailScreen::layoutBar()
{
    const std::shared_ptr<Setlist> s = current();
    const QString title = s->name.trimmed().isEmpty() ? QStringLiteral("Setlist") : s->name.trimmed();
    m_title->setText(title);
    const double textWidth = QFontMetricsF(barTitleStyle().font()).horizontalAdvance(title);
    // A title that doesn't fit on one line gets a bar tall enough for two. At 400 px wide, titles
    // up to 280 px keep the 56 px bar. Otherwise, at a text scale of 1, the height is 22 * 1.3 * 2
    // + 20 = 77.2, rounded to 77; large scales stop at 148.
    const bool fits = textWidth <= width() - 120;
    m_barHeight = fits ? 56.0 : std::clamp(22.0 * textScaleFactor() * 1.3 * 2 + 20, 56.0, 148.0);
    m_bar->setFixedHeight(int(std::lround(m_barHeight)));
}

// Throws the content away and builds it again from the current setlist. Scroll position and row
// count are read first, because the teardown destroys the widgets that hold them. Anything that
// keeps a pointer into the content across this call needs a guarded one.
void SetlistDetailScreen::rebuild()
{
    m_built = true;
    const std::shared_ptr<Setlist> s = current();
    layoutBar();
    const int keepScroll = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    // At least as many rows are made again as before, so the restored scroll position has content
    // to land on.
    const int keepRows = m_rowsBuilt;
    // Deleting a layout item doesn't delete its widget, so both are deleted. The widgets go at
    // once, and the member pointers into them are cleared straight after.
    while (QLayoutItem* item = m_contentLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_scroll = nullptr;
    m_list = nullptr;
    m_rowsBuilt = 0;
    // Later batches must continue the order the first rows were built from. A private copy ensures
    // that, even if the controller's setlist is altered between batches.
    m_shown = std::make_shared<Setlist>(*s);
    m_wide = width() >= wideFrom;

    // Returns before the jump is considered, so a page opened empty can still make its jump once
    // songs are added.
    if (s->items.isEmpty()) {
        auto* empty = new EmptySetlist(s->isTemplate, [this]() { fireAndForget(addSongs()); });
        empty->setObjectName(QStringLiteral("gigPage.empty"));
        m_contentLayout->addWidget(empty);
        return;
    }
    buildFilled(*s);
    // A pending jump to the first unplayed row needs the rows down to it; made now, they are laid
    // out once with the rest.
    fillRows(std::max({keepRows, kRowBatch, m_didJumpToUnplayed ? 0 : firstUnplayedRow(*s) + kRowsOnScreen}));
    // The new scroll area has no valid range until it is laid out, and a value set now would be
    // cut to the old maximum. The zero timer waits for the event loop, and the guarded pointer
    // covers another rebuild in between.
    if (keepScroll > 0) {
        QPointer<QScrollArea> scroll = m_scroll;
        QTimer::singleShot(0, this, [scroll, keepScroll]() {
            if (scroll)
                scroll->verticalScrollBar()->setValue(keepScroll);
        });
    }
    maybeScrollToUnplayed(*s);
}

// Creates the frame around the rows: the scroll area with header and empty list, the progress
// strip for a gig, the dock and, when wide, the preview. The rows come afterwards from fillRows(),
// which needs m_list to be set here. The header sits inside the scroll area and moves with the
// rows, while progress and dock stay in place below it.
void SetlistDetailScreen::buildFilled(const Setlist& s)
{
    // Containers join the page before their contents: under the application's style sheet every
    // re-parenting restyles the whole moved subtree, so a tree built bottom-up pays per level.
    SetlistController& controller = m_scope.setlists();
    auto* holder = new QWidget;
    m_contentLayout->addWidget(holder);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* columnWidget = new QWidget(holder);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_wide) {
        columnWidget->setFixedWidth(400);
        row->addWidget(columnWidget);
    } else {
        row->addWidget(columnWidget, 1);
    }

    m_scroll = new QScrollArea(columnWidget);
    m_scroll->setObjectName(QStringLiteral("gigPage.list"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    auto* inner = new QWidget;
    m_scroll->setWidget(inner);
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(12, 8, 12, 12);
    innerColumn->setSpacing(8);
    const bool gig = !s.isTemplate;
    // A template has neither gig details nor a checklist, so the header receives empty functions
    // for those two.
    innerColumn->addWidget(new SetlistHeader(s, controller, gigsColour(m_scope),
        gig ? std::function<void()>([this]() { fireAndForget(editGigDetails()); }) : std::function<void()>(),
        gig ? std::function<void()>([this]() { fireAndForget(openChecklist()); }) : std::function<void()>()));
    m_list = new ReorderableList(Qt::Vertical, inner);
    m_list->setSpacing(6);
    // List positions can be used as item indexes because fillRows() adds one row per item, in
    // order and starting at 0.
    connect(m_list, &ReorderableList::reordered, this, [this](int from, int to) {
        runWrite(this, m_scope.setlists().reorderItems(current(), from, to));
    });
    innerColumn->addWidget(m_list);
    innerColumn->addStretch(1);
    // Connected to the new scroll bar after each rebuild; the earlier connection went away with
    // the earlier bar.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &SetlistDetailScreen::keepFilling);

    if (gig) {
        auto* progress = new PlayedProgress(s, controller, m_scope.showClock());
        progress->setObjectName(QStringLiteral("gigPage.progress"));
        column->addWidget(progress);
    }
    const bool unplayed = hasUnplayedRows(s);
    const int dockWidth = m_wide ? 400 : width();
    // Only a gig with songs left shows the wide start button beside Add, so the label widths
    // matter only then. The dock's width is the fixed 400 px column in the wide layout and the
    // page width otherwise.
    const bool compact = gig && unplayed
        && dockIsCompact(GigDockRow::addLabelWidth(s), GigDockRow::startLabelWidth(s), dockWidth);
    column->addWidget(new GigDockRow(s, unplayed, compact,
        GigDockRow::Actions{
            .add = [this]() { fireAndForget(addSongs()); },
            .rehearse = [this]() { rehearse(); },
            .startShow = [this]() { startShow(); },
            .unplayAll = [this]() { fireAndForget(resetPlayed()); },
        }));

    if (!m_wide)
        return;
    auto* divider = new QWidget;
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(uiColours().outlineVariant.name()));
    row->addWidget(divider);
    // The chosen song while a row of it remains, else the first song in the library.
    std::shared_ptr<Song> song;
    bool chosenPresent = false;
    // The check for a chosen song has to come first. Two empty optionals compare equal, so without
    // it a row lacking a song id could pass for the chosen one.
    if (m_previewSongId)
        for (const SetlistItem& r : s.items)
            chosenPresent = chosenPresent || (!r.isNoteRow() && r.songId == m_previewSongId);
    if (chosenPresent) {
        song = controller.songById(*m_previewSongId);
    } else if (const std::optional<int> first = firstRowToPlay(s, songLookup(controller), true)) {
        song = controller.songById(*s.items[*first].songId);
    }
    // The song may still be null when no row can be played. The lambda keeps a share in the song
    // shown and asks for the current setlist when it is pressed.
    auto* pane = new SongPreviewPane(song, [this, song]() { pushStageView(this, m_scope.routes(), song, current(), false); });
    pane->setObjectName(QStringLiteral("gigPage.preview"));
    row->addWidget(pane, 1);
}

// Adds rows until upTo of them exist, continuing from m_rowsBuilt. Asking for fewer than are built
// does nothing, so callers needn't check. It reads the copy in m_shown, while the handlers it
// attaches act on the current setlist.
void SetlistDetailScreen::fillRows(int upTo)
{
    if (!m_list || !m_shown)
        return;
    SetlistController& controller = m_scope.setlists();
    const SongLookup lookup = songLookup(controller);
    const Setlist& s = *m_shown;
    // With 30 items and 12 rows built, a request for 24 adds rows 12 to 23, and one for 40 stops
    // at 30.
    const int end = std::min<int>(upTo, int(s.items.size()));
    for (; m_rowsBuilt < end; ++m_rowsBuilt) {
        // A copy for the lambdas to capture, since m_rowsBuilt moves on. The index describes the
        // order at building time and is renewed by the rebuild that follows a change.
        const int i = m_rowsBuilt;
        const SetlistItem& item = s.items[i];
        switch (rowKind(item, lookup)) {
        case RowKind::note: {
            auto* row = new BreakRow(i, *item.note, [this, i]() { fireAndForget(editNote(i)); }, [this, i]() { removeRow(i); });
            m_list->addRow(row, row->handle());
            break;
        }
        case RowKind::missing: {
            auto* row = new MissingRow(i, [this, i]() { runWrite(this, m_scope.setlists().removeItemAt(current(), i)); });
            m_list->addRow(row, row->handle());
            break;
        }
        case RowKind::song: {
            // The row kind was worked out with a lookup over this same controller, which is what
            // dereferencing the song below relies on.
            const std::shared_ptr<Song> song = controller.songById(*item.songId);
            const QString cue = item.cue.trimmed();
            // Material from the night is counted for gigs alone; a zero leaves the text empty, and
            // makeSongRow() then adds no line.
            const int live = s.isTemplate ? 0 : liveCount(item);
            const QString liveText = live == 0 ? QString()
                : live == 1                    ? QStringLiteral("1 from the night")
                                               : QStringLiteral("%1 from the night").arg(live);
            const QString songId = *item.songId;
            const bool played = item.played;
            QWidget* handle = nullptr;
            QWidget* row = makeSongRow(*song,
                SongRowParts{
                    .index = i,
                    .played = played,
                    .cue = cue,
                    .live = liveText,
                    .tap = [this, songId]() { tapSongRow(songId); },
                    .togglePlayed = [this, songId, played]() {
                        // The new value is the opposite of the state this row was built with, and
                        // the mark is set by song id rather than by row index.
                        runWrite(this, m_scope.setlists().markPlayed(current(), songId, !played));
                    },
                    .menu = [this, i](QWidget* anchor) { showRowMenu(i, anchor); },
                },
                handle);
            m_list->addRow(row, handle);
            break;
        }
        }
    }
}

// Runs on each scroll movement and adds a batch once the view is within one viewport height of the
// end. With a maximum of 1000 and a viewport of 600, that begins at 400. The early return ends the
// work when all items have rows.
void SetlistDetailScreen::keepFilling()
{
    if (!m_scroll || !m_shown || m_rowsBuilt >= m_shown->items.size())
        return;
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    if (bar->value() >= bar->maximum() - m_scroll->viewport()->height())
        fillRows(m_rowsBuilt + kRowBatch);
}

// The -1 for "none" works in both callers without a special case. In rebuild() it gives -1 + 8 =
// 7, which the batch of 12 outweighs, and in maybeScrollToUnplayed() it falls under the limit for
// not jumping.
int SetlistDetailScreen::firstUnplayedRow(const Setlist& s)
{
    for (int i = 0; i < s.items.size(); ++i)
        if (isUnplayedSongRow(s.items[i]))
            return i;
    return -1;
}

void SetlistDetailScreen::maybeScrollToUnplayed(const Setlist& s)
{
    if (m_didJumpToUnplayed)
        return;
    // Set before the target is examined, so the page gets one chance to jump. Later rebuilds, such
    // as those after marking a song, leave the user's scroll position alone.
    m_didJumpToUnplayed = true;
    const int first = firstUnplayedRow(s);
    // The first three rows are near enough to the top to need no jump, and -1 ends here too.
    if (first <= 2)
        return;
    const double scale = std::clamp(textScaleFactor(), 1.0, 2.0);
    // An estimated height per row, not a measured one. At a scale of 1, row 10 lies at 10 * 78 =
    // 780; at 1.5 each row counts 99, which gives 990. Scales below 1 are treated as 1.
    const int offset = int(first * (78 + 42 * (scale - 1)));
    // The rows down to the target are made already; the jump waits until they are laid out.
    QPointer<SetlistDetailScreen> self(this);
    QTimer::singleShot(0, this, [self, first, offset]() {
        // Before the timer fires, the page may have been closed, covered by another or rebuilt as
        // an empty setlist, which leaves no scroll area.
        if (!self || !self->m_scroll || !isStillShown(QPointer<QWidget>(self.data())))
            return;
        self->fillRows(first + kRowsOnScreen);
        // Forces the layout and the size now, so that the scroll bar's maximum includes the new
        // rows. The clamp below would otherwise cut the jump short at an outdated maximum.
        if (QLayout* layout = self->m_scroll->widget()->layout())
            layout->activate();
        self->m_scroll->widget()->adjustSize();
        QScrollBar* bar = self->m_scroll->verticalScrollBar();
        bar->setValue(std::clamp(offset, bar->minimum(), bar->maximum()));
    });
}

// In the wide layout a tap chooses the song for the preview, and the rebuild makes a new pane for
// it. In the narrow one it opens the stage view directly.
void SetlistDetailScreen::tapSongRow(const QString& songId)
{
    if (m_wide) {
        m_previewSongId = songId;
        rebuild();
        return;
    }
    pushStageView(this, m_scope.routes(), m_scope.setlists().songById(songId), current(), false);
}

void SetlistDetailScreen::notify(const QString& text, qint64 ms)
{
    if (SnackBarHost* host = SnackBarHost::of(this)) {
        // Takes down the message on show so that the new one replaces it. Without a host the text
        // is dropped silently.
        host->hideCurrent();
        host->show(text, std::nullopt, ms);
    }
}

// ---- menus

void SetlistDetailScreen::showMenu()
{
    // The entries reflect the setlist at the moment of opening, and those meant for gigs are left
    // out for a template. Each entry is tied to its handler by the id string, so an id has to be
    // the same in both lists.
    const std::shared_ptr<Setlist> s = current();
    const bool gig = !s->isTemplate;
    QList<PopupMenuItem> items{{QStringLiteral("search"), QStringLiteral("Search all songs"), QStringLiteral("search")},
        {QStringLiteral("rename"), gig ? QStringLiteral("Rename gig") : QStringLiteral("Rename setlist"), QStringLiteral("edit")}};
    if (gig)
        items.append({QStringLiteral("gig"), QStringLiteral("Gig details…"), QStringLiteral("event_note")});
    items.append({QStringLiteral("rehearse"), QStringLiteral("Rehearse the set"), QStringLiteral("school")});
    // Payment can be marked only when a fee has been entered; the wording names the state it will
    // change to.
    if (gig && s->fee)
        items.append({QStringLiteral("paid"), s->paid ? QStringLiteral("Mark as unpaid") : QStringLiteral("Mark as paid"),
            QStringLiteral("payments")});
    if (gig)
        items.append({QStringLiteral("checklist"), QStringLiteral("Prep checklist…"), QStringLiteral("checklist")});
    items.append({QStringLiteral("note"), QStringLiteral("Add note / break"), QStringLiteral("sticky_note_2")});
    items.append({QStringLiteral("budget"), QStringLiteral("Set length budget…"), QStringLiteral("timer")});
    if (gig)
        items.append({QStringLiteral("finish"),
            s->finished ? QStringLiteral("Mark as not completed") : QStringLiteral("Mark as completed"),
            QStringLiteral("check_circle")});
    items.append({QStringLiteral("share_text"), QStringLiteral("Share as text"), QStringLiteral("share")});
    items.append({QStringLiteral("share_qr"), QStringLiteral("Share as QR"), QStringLiteral("qr_code_2")});
    items.append({QStringLiteral("export_pdf"), QStringLiteral("Export PDF"), QStringLiteral("picture_as_pdf")});
    items.append({QStringLiteral("duplicate"), gig ? QStringLiteral("Duplicate gig") : QStringLiteral("Duplicate setlist"),
        QStringLiteral("content_copy")});
    if (gig)
        items.append({QStringLiteral("reset"), QStringLiteral("Reset played marks"), QStringLiteral("restart_alt")});
    items.append({QStringLiteral("delete"), gig ? QStringLiteral("Delete gig") : QStringLiteral("Delete setlist"),
        QStringLiteral("delete_outline")});

    // Turns a coroutine member into a plain callback. The coroutine starts when its entry is
    // chosen, not while the menu is being put together.
    auto later = [this](QCoro::Task<> (SetlistDetailScreen::*op)()) {
        return [this, op]() { fireAndForget((this->*op)()); };
    };
    // The menu button isn't kept as a member, so it is found by the object name given in the
    // constructor; the two strings must stay equal.
    runMenu(findChild<QWidget*>(QStringLiteral("gigPage.menu")), items,
        {
            {QStringLiteral("search"),
                [this]() {
                    // The route is optional, and without it the entry does nothing.
                    if (m_scope.routes().songSearch)
                        pushRoutePage(this, m_scope.routes().songSearch(), QStringLiteral("songSearch"));
                }},
            {QStringLiteral("rename"), later(&SetlistDetailScreen::rename)},
            {QStringLiteral("gig"), later(&SetlistDetailScreen::editGigDetails)},
            {QStringLiteral("rehearse"), [this]() { rehearse(); }},
            {QStringLiteral("paid"), [this]() { runWrite(this, m_scope.setlists().setPaid(current(), !current()->paid)); }},
            {QStringLiteral("checklist"), later(&SetlistDetailScreen::openChecklist)},
            {QStringLiteral("note"), later(&SetlistDetailScreen::addNote)},
            {QStringLiteral("budget"), later(&SetlistDetailScreen::setBudget)},
            {QStringLiteral("finish"),
                [this]() { runWrite(this, m_scope.setlists().setFinished(current(), !current()->finished)); }},
            {QStringLiteral("share_text"), later(&SetlistDetailScreen::shareAsText)},
            {QStringLiteral("share_qr"), later(&SetlistDetailScreen::shareAsQr)},
            {QStringLiteral("export_pdf"), later(&SetlistDetailScreen::exportPdf)},
            {QStringLiteral("duplicate"), later(&SetlistDetailScreen::duplicate)},
            {QStringLiteral("reset"), later(&SetlistDetailScreen::resetPlayed)},
            {QStringLiteral("delete"), later(&SetlistDetailScreen::deleteSetlist)},
        });
}

void SetlistDetailScreen::showRowMenu(int index, QWidget* anchor)
{
    // The row was built earlier, so its index is checked against the current setlist. A row
    // without a song id, or whose song has left the library, gets no menu.
    const std::shared_ptr<Setlist> s = current();
    if (index >= s->items.size() || !s->items[index].songId)
        return;
    // A copy, so the labels and the captured played state don't depend on the setlist while the
    // menu is open.
    const SetlistItem item = s->items[index];
    const std::shared_ptr<Song> song = m_scope.setlists().songById(*item.songId);
    if (!song)
        return;
    const bool gig = !s->isTemplate;
    QList<PopupMenuItem> items{{QStringLiteral("played"),
        item.played ? QStringLiteral("Mark as not played") : QStringLiteral("Mark as played"), QStringLiteral("check_circle")}};
    if (gig) {
        const int live = liveCount(item);
        items.append({QStringLiteral("live"),
            live ? QStringLiteral("Live recordings & notes (%1)").arg(live) : QStringLiteral("Live recordings & notes"),
            QStringLiteral("sensors")});
    }
    items.append({QStringLiteral("cue"),
        item.cue.trimmed().isEmpty() ? QStringLiteral("Stage cue…") : QStringLiteral("Edit stage cue…"),
        QStringLiteral("push_pin")});
    // A length that is unset or below one second counts as missing, and the entry then offers to
    // set one.
    items.append({QStringLiteral("length"),
        song->durationSec && *song->durationSec >= 1 ? QStringLiteral("Length · ") + formatSongLength(song->durationSec)
                                                     : QStringLiteral("Set length…"),
        QStringLiteral("timer")});
    items.append({QStringLiteral("remove"), gig ? QStringLiteral("Remove from gig") : QStringLiteral("Remove from setlist"),
        QStringLiteral("remove_circle_outline")});
    // Playing and length are handled by song id, which stays right if the order changes while the
    // menu is open. Live material, cue and removal belong to the row and use its index.
    const QString songId = *item.songId;
    const QString title = song->title;
    runMenu(anchor, items,
        {
            {QStringLiteral("played"),
                [this, songId, played = item.played]() {
                    runWrite(this, m_scope.setlists().markPlayed(current(), songId, !played));
                }},
            {QStringLiteral("live"),
                [this, index, title]() {
                    if (m_scope.routes().livePerformance)
                        m_scope.routes().livePerformance(this, m_id, index, title);
                }},
            {QStringLiteral("cue"), [this, index]() { fireAndForget(editCue(index)); }},
            {QStringLiteral("length"), [this, songId]() { fireAndForget(editLength(songId)); }},
            {QStringLiteral("remove"), [this, index]() { removeRow(index); }},
        });
}

// ---- operations

void SetlistDetailScreen::startShow()
{
    // Opens the stage at the row chosen by firstRowToPlay(). When that finds none, the user gets a
    // message and no page is opened.
    const std::shared_ptr<Setlist> s = current();
    SetlistController& controller = m_scope.setlists();
    const std::optional<int> row = firstRowToPlay(*s, songLookup(controller), false);
    if (!row) {
        notify(QStringLiteral("The remaining songs are no longer in your library — remove their rows or re-add the songs."));
        return;
    }
    pushStageView(this, m_scope.routes(), controller.songById(*s->items[*row].songId), s, false);
}

void SetlistDetailScreen::rehearse()
{
    const std::shared_ptr<Setlist> s = current();
    SetlistController& controller = m_scope.setlists();
    // Passes true where startShow() passes false, and the stage view gets true as its last
    // argument as well. Those two flags are what sets a rehearsal apart from a show here.
    const std::optional<int> row = firstRowToPlay(*s, songLookup(controller), true);
    if (!row) {
        notify(QStringLiteral("Add some songs to rehearse first"));
        return;
    }
    pushStageView(this, m_scope.routes(), controller.songById(*s->items[*row].songId), s, true);
}

void SetlistDetailScreen::removeRow(int index)
{
    const std::shared_ptr<Setlist> s = current();
    if (index < 0 || index >= s->items.size())
        return;
    // Copied before the removal, because undo has to insert the complete row again, with its mark,
    // cue and note. The message is put together before the write for the same reason: it needs the
    // row's data.
    const SetlistItem removed = s->items[index];
    QString message;
    if (removed.isNoteRow()) {
        message = QStringLiteral("Break removed");
    } else {
        const std::shared_ptr<Song> song = removed.songId ? m_scope.setlists().songById(*removed.songId) : nullptr;
        message = QStringLiteral("“") + (song ? song->title : QString()) + QStringLiteral("” removed from ")
            + (s->isTemplate ? QStringLiteral("the setlist") : QStringLiteral("the gig"));
    }
    SetlistController& controller = m_scope.setlists();
    runWrite(this, controller.removeItemAt(s, index));
    QPointer<QWidget> context(this);
    const QString id = m_id;
    // Undo can be pressed after the page is gone, so the lambda holds the page through a guarded
    // pointer and finds the setlist again by id, falling back on the old object. It holds the
    // controller by reference, so the controller must outlive the snack bar.
    showUndoSnackBar(this, message, [&controller, context, id, index, removed, s]() {
        std::shared_ptr<Setlist> target = controller.setlistById(id);
        runWrite(context, controller.insertItem(target ? target : s, index, removed));
    });
}

QCoro::Task<> SetlistDetailScreen::addSongs()
{
    QPointer<SetlistDetailScreen> self(this);
    QCoro::Task<> sheet = showAddSongsSheet(this, m_scope, current());
    co_await std::move(sheet);
}

QCoro::Task<> SetlistDetailScreen::addNote()
{
    QPointer<SetlistDetailScreen> self(this);
    QCoro::Task<std::optional<QString>> asked = promptForText(this,
        TextPromptOptions{.title = QStringLiteral("Add note / break"), .hint = QStringLiteral("e.g. Tune to Drop D · Band intro · Break")});
    const std::optional<QString> text = co_await std::move(asked);
    // The page can be destroyed while the prompt is open, so self is tested before any member is
    // touched. No text means the prompt was cancelled, and blank text adds nothing. The same
    // checks follow the other prompts on this page.
    if (!self || !text || text->trimmed().isEmpty() || !isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    runWrite(this, m_scope.setlists().addNoteToSetlist(current(), *text));
}

QCoro::Task<> SetlistDetailScreen::editNote(int index)
{
    QPointer<SetlistDetailScreen> self(this);
    const std::shared_ptr<Setlist> s = current();
    // Ends quietly if the row has moved or gone, since the note is dereferenced below to fill the
    // prompt.
    if (index >= s->items.size() || !s->items[index].isNoteRow())
        co_return;
    QCoro::Task<std::optional<QString>> asked = promptForText(this,
        TextPromptOptions{.title = QStringLiteral("Edit note"),
            .initial = *s->items[index].note,
            .hint = QStringLiteral("e.g. Tune to Drop D · Band intro · Break")});
    const std::optional<QString> text = co_await std::move(asked);
    if (!self || !text || !isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    // Unlike in addNote(), blank text is passed on; a row whose note is empty is shown as "Break".
    runWrite(this, m_scope.setlists().updateItemNote(current(), index, *text));
}

QCoro::Task<> SetlistDetailScreen::rename()
{
    QPointer<SetlistDetailScreen> self(this);
    const std::shared_ptr<Setlist> s = current();
    QCoro::Task<std::optional<QString>> asked = promptForText(this,
        TextPromptOptions{.title = s->isTemplate ? QStringLiteral("Rename setlist") : QStringLiteral("Rename gig"),
            .initial = s->name,
            .requireText = true});
    const std::optional<QString> name = co_await std::move(asked);
    // Blank names are refused here as well, although the prompt is already told to require text.
    // The name is stored trimmed.
    if (!self || !name || name->trimmed().isEmpty() || !isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    runWrite(this, m_scope.setlists().renameSetlist(current(), name->trimmed()));
}

QCoro::Task<> SetlistDetailScreen::resetPlayed()
{
    QPointer<SetlistDetailScreen> self(this);
    SetlistController& controller = m_scope.setlists();
    const std::shared_ptr<Setlist> s = current();
    // Collected before anything is cleared, because undo has to mark exactly these songs again and
    // their marks are gone after the loop.
    const QStringList ids = playedSongIds(*s);
    if (ids.isEmpty())
        co_return;
    // The marks are cleared one write at a time. The first failure ends the operation: marks
    // cleared so far stay cleared, and no undo is offered.
    for (const QString& id : ids) {
        QCoro::Task<bool> write = awaitWrite(this, controller.markPlayed(s, id, false));
        if (!co_await std::move(write))
            co_return;
    }
    if (!self || !isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    QPointer<QWidget> context(this);
    showUndoSnackBar(this, QStringLiteral("Cleared %1 played marks").arg(ids.size()), [&controller, context, s, ids]() {
        // The inner coroutine takes everything as parameters and captures nothing. Parameters are
        // copied into its frame and last across the waits, while captures would vanish with the
        // temporary lambda.
        fireAndForget([](SetlistController& c, QPointer<QWidget> ctx, std::shared_ptr<Setlist> gig,
                          QStringList songIds) -> QCoro::Task<> {
            for (const QString& id : songIds) {
                QCoro::Task<bool> write = awaitWrite(ctx, c.markPlayed(gig, id, true));
                if (!co_await std::move(write))
                    co_return;
            }
        }(controller, context, s, ids));
    });
}

QCoro::Task<> SetlistDetailScreen::duplicate()
{
    QPointer<SetlistDetailScreen> self(this);
    std::shared_ptr<Setlist> copy;
    // If the gigs never loaded, the user is told and copy stays null, so the check after the block
    // ends the operation without opening a page.
    try {
        QCoro::Task<std::shared_ptr<Setlist>> task = m_scope.setlists().duplicateSetlist(current());
        copy = co_await std::move(task);
    } catch (const SetlistNotLoadedError&) {
        notify(QStringLiteral("Your gigs didn’t load, so this wasn’t saved."));
    }
    if (!self || !copy || !isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    Navigator* nav = Navigator::of(this);
    Route* route = Route::of(this);
    if (!nav || !route)
        co_return;
    // Replaces this page instead of opening the copy on top, so going back from the copy doesn't
    // lead through the original.
    nav->replace(route, new Route(RouteKind::page, new SetlistDetailScreen(m_scope, copy), QStringLiteral("setlistPage")));
}

QCoro::Task<> SetlistDetailScreen::deleteSetlist()
{
    QPointer<SetlistDetailScreen> self(this);
    SetlistController& controller = m_scope.setlists();
    const std::shared_ptr<Setlist> s = current();
    QCoro::Task<bool> deleting = awaitWrite(this, controller.deleteSetlist(s));
    // The page stays open when the deletion fails. Nothing below runs before the write has
    // succeeded, so no undo is offered for a setlist that still exists.
    if (!co_await std::move(deleting) || !self || !isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    // Both are looked up while the page is still in place, because the page is about to close and
    // the snack bar has to survive it.
    Navigator* nav = Navigator::of(this);
    SnackBarHost* host = SnackBarHost::of(this);
    // The undo write is tied to the navigator, which remains after this page closes; tied to the
    // page it would lose its context. The lambda also keeps the deleted setlist alive so that it
    // can be restored.
    QPointer<QWidget> below = nav ? nav : nullptr;
    showUndoSnackBar(this, s->isTemplate ? QStringLiteral("Setlist deleted") : QStringLiteral("Gig deleted"),
        [&controller, below, s]() { runWrite(below, controller.restoreSetlist(s)); }, host);
    if (nav)
        nav->maybePop();
}

QCoro::Task<> SetlistDetailScreen::setBudget()
{
    QPointer<SetlistDetailScreen> self(this);
    const std::shared_ptr<Setlist> s = current();
    QCoro::Task<std::optional<QString>> asked = promptForText(this,
        TextPromptOptions{.title = QStringLiteral("Set length budget"),
            .initial = s->targetMinutes ? QString::number(*s->targetMinutes) : QString(),
            .label = QStringLiteral("Minutes"),
            .hint = QStringLiteral("e.g. 45 — leave empty to clear"),
            .keyboard = Qt::ImhDigitsOnly});
    const std::optional<QString> text = co_await std::move(asked);
    if (!self || !text || !isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    // Anything that is no whole number of at least one minute clears the budget.
    const std::optional<std::optional<qint64>> minutes = parseBudget(*text);
    // The parser answers an optional within an optional, and value_or() turns a failed parse into
    // "no budget" as well. Typing 45 sets 45 minutes, and an empty field clears the budget.
    // Cancelling has already returned above and keeps the old value.
    runWrite(this, m_scope.setlists().setTargetMinutes(current(), minutes.value_or(std::nullopt)));
}

QCoro::Task<> SetlistDetailScreen::editCue(int index)
{
    QPointer<SetlistDetailScreen> self(this);
    const std::shared_ptr<Setlist> s = current();
    // A cue belongs to a song row; a break or an outdated index ends here. The song itself may be
    // missing from the library, in which case the title is just left blank.
    if (index >= s->items.size() || !s->items[index].songId)
        co_return;
    const std::shared_ptr<Song> song = m_scope.setlists().songById(*s->items[index].songId);
    auto* chips = new QWidget;
    auto* chipRow = new WrapLayout(6, chips);
    QList<Chip*> chipList;
    for (const QString& suggestion : cueSuggestions) {
        auto* chip = new Chip(suggestion);
        chip->setObjectName(QStringLiteral("cueDialog.chip.") + suggestion);
        chipRow->addWidget(chip);
        chipList.append(chip);
    }
    // The prompt is started here but awaited further down. The task runs at once up to its first
    // wait, which puts the dialog and its field in place, so the chips can be connected before the
    // user acts. Awaiting it right away would leave them without effect.
    QCoro::Task<std::optional<QString>> asked = promptForText(this,
        TextPromptOptions{.title = QStringLiteral("Stage cue · ") + (song ? song->title : QString()),
            .initial = s->items[index].cue,
            .hint = QStringLiteral("e.g. Capo 2 · start soft · watch key change"),
            .note = QStringLiteral("Shown big above the lyrics on stage"),
            .maxLength = 60,
            .extra = chips});
    // The field exists once the dialog is up; the chips append to it.
    if (QLineEdit* field = window()->findChild<QLineEdit*>(QStringLiteral("promptDialog.field"))) {
        for (Chip* chip : chipList) {
            const QString label = chip->text();
            connect(chip, &QAbstractButton::clicked, field, [field, label]() {
                const QString now = field->text().trimmed();
                const int limit = field->maxLength();
                // Lifts the limit so that a suggestion isn't cut off in the middle. With 55
                // characters present, " · " and "Big finish" make 68, and the limit is then raised
                // from 60 to 68. It must not be set below the text's length, because QLineEdit
                // would shorten the text.
                field->setMaxLength(32767);
                field->setText(now.isEmpty() ? label : now + QStringLiteral(" · ") + label);
                field->setMaxLength(std::max(limit, int(field->text().size())));
                field->end(false);
            });
        }
    }
    const std::optional<QString> cue = co_await std::move(asked);
    if (!self || !cue || !isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    // An empty cue is written too, and the row then shows no cue line.
    runWrite(this, m_scope.setlists().setItemCue(current(), index, cue->trimmed()));
}

// The id is taken by value because the coroutine outlives the call; a reference could point to a
// string that is gone after the prompt.
QCoro::Task<> SetlistDetailScreen::editLength(QString songId)
{
    QPointer<SetlistDetailScreen> self(this);
    SetlistController& controller = m_scope.setlists();
    const std::shared_ptr<Song> song = controller.songById(songId);
    if (!song)
        co_return;
    QCoro::Task<std::optional<QString>> asked = promptForText(this,
        TextPromptOptions{.title = QStringLiteral("Song length · ") + song->title,
            .initial = formatSongLength(song->durationSec),
            .label = QStringLiteral("Length"),
            .hint = QStringLiteral("3:45"),
            .note = QStringLiteral("The stage scrolls the sheet to fit it, and the set's total time adds up from it.")});
    const std::optional<QString> text = co_await std::move(asked);
    if (!self || !text || !isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    const std::optional<qint64> seconds = parseSongLength(*text);
    // Empty text clears the length, while text that can't be read as a length changes nothing.
    // Both leave seconds empty, so the text itself has to tell them apart.
    if (!text->trimmed().isEmpty() && !seconds)
        co_return;
    // The change is made on a copy, so other holders of the shared song don't see a new length
    // before it is saved.
    auto changed = std::make_shared<Song>(*song);
    changed->durationSec = seconds;
    runWrite(this, controller.saveSong(changed));
}

QCoro::Task<> SetlistDetailScreen::shareAsText()
{
    const std::shared_ptr<Setlist> s = current();
    // The text is complete before the wait, and no member is used after it, so the page needn't be
    // checked afterwards.
    const QString text = setlistToText(*s, songLookup(m_scope.setlists()));
    QCoro::Task<> sharing = shareOrCopyText(this, m_scope.sharing(), text, shareTitle(*s));
    co_await std::move(sharing);
}

QCoro::Task<> SetlistDetailScreen::shareAsQr()
{
    const std::shared_ptr<Setlist> s = current();
    // Encodes the same text that shareAsText() sends, so a change to that format reaches both.
    QCoro::Task<> shown = showSetlistQr(this, setlistToText(*s, songLookup(m_scope.setlists())), shareTitle(*s));
    co_await std::move(shown);
}

// Asks for the kind of PDF, copies the songs, builds the bytes, writes them to a file and offers
// that file for sharing or saving. The page is checked after both the choice and the build, since
// either can take a while.
QCoro::Task<> SetlistDetailScreen::exportPdf()
{
    QPointer<SetlistDetailScreen> self(this);
    const std::shared_ptr<Setlist> s = current();
    QCoro::Task<std::optional<SetlistPdfMode>> chosen = choosePdfMode(this, s->songCount() + 1);
    const std::optional<SetlistPdfMode> mode = co_await std::move(chosen);
    if (!self || !mode || !isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    if (*mode == SetlistPdfMode::songbook)
        notify(QStringLiteral("Building the songbook…"));
    const QString name = exportFileName(s->name, QStringLiteral("setlist"),
        *mode == SetlistPdfMode::songbook ? QStringLiteral(" songbook") : QString(), QStringLiteral("pdf"));
    SetlistController& controller = m_scope.setlists();
    // A copy of what the build reads, so a change meanwhile cannot reach the worker.
    QMap<QString, std::shared_ptr<const Song>> songs;
    // Songs missing from the library are left out, and the lookup below answers null for them. A
    // song listed twice takes one entry, because the map is keyed by id.
    for (const SetlistItem& row : s->items)
        if (row.songId)
            if (auto song = controller.songById(*row.songId))
                songs.insert(*row.songId, std::make_shared<const Song>(*song));
    // The lambda has its own copy of the map and doesn't go back to the controller.
    const SongLookup lookup = [songs](const QString& id) { return songs.value(id); };
    auto files = m_scope.fileSelection();
    try {
        QCoro::Task<QByteArray> building = buildSetlistPdf(*s, lookup, *mode);
        const QByteArray bytes = co_await std::move(building);
        // The file is written before the page is checked, so leaving the page during the build
        // skips the sharing step but not the writing.
        const QString path = writeExportFile(name, bytes);
        if (!self || !isStillShown(QPointer<QWidget>(self.data())))
            co_return;
        // Takes down the "Building the songbook…" message before the next dialog appears.
        if (SnackBarHost* host = SnackBarHost::of(this))
            host->hideCurrent();
        QCoro::Task<> saving = shareOrSaveFile(this, files, path, name);
        co_await std::move(saving);
    } catch (const std::exception& e) {
        // The failure is logged even when the user has left; the message needs the page. Sharing
        // is inside the same block, so an exception from that step is reported in the same way.
        AppLog::error(QStringLiteral("setlist"), QStringLiteral("PDF export failed: ") + QString::fromUtf8(e.what()));
        if (self && isStillShown(QPointer<QWidget>(self.data())))
            notify(QStringLiteral("Couldn’t export the PDF."));
    }
}

QCoro::Task<> SetlistDetailScreen::editGigDetails()
{
    QPointer<SetlistDetailScreen> self(this);
    const std::shared_ptr<Setlist> s = current();
    // The form is filled from the setlist as it is now, but the answer is written to whatever is
    // current when the form closes. A missing answer means it was cancelled.
    QCoro::Task<std::optional<GigDetails>> asked = askGigDetails(this, *s, m_scope.setlists().knownVenues());
    const std::optional<GigDetails> details = co_await std::move(asked);
    if (!self || !details || !isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    runWrite(this, m_scope.setlists().setGigDetails(current(), *details));
}

QCoro::Task<> SetlistDetailScreen::openChecklist()
{
    // The sheet receives the controller, so this function writes nothing itself.
    QCoro::Task<> sheet = showChecklistSheet(this, m_scope.setlists(), current());
    co_await std::move(sheet);
}
