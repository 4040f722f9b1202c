/*
 * Turns typing in a search field into searches on the shared LyricsController and draws whatever
 * state that controller is in. An edit restarts a debounce timer and Enter searches at once, but
 * neither waits for the result: the controller's changed signal leads to rebuildResults, which
 * picks a message or the hit list. A change in the setlists takes the same path, so the cover
 * checks follow the library. Opening a hit or pressing the paste button pushes a new page on the
 * navigator.
 */
#include "features/lyrics/screens/lyrics_search_screen.h"

#include "core/async.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/tool_scaffold.h"
#include "kit/theme/qt_colour.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/gradient_box.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/solid_backdrop.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "features/lyrics/lyrics_controller.h"
#include "features/lyrics/screens/cover_keys.h"
#include "features/lyrics/screens/lyrics_hit_list.h"
#include "features/lyrics/screens/lyrics_scope.h"
#include "features/lyrics/screens/lyrics_view_screen.h"
#include "features/lyrics/screens/paste_lyrics_screen.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "features/setlist/setlist_controller.h"
#include "models/favourite_lyrics.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// A white glyph on the theme's gradient, glowing: the badge over a message.
GradientBox* messageBadge(const QString& glyph)
{
    auto* box = new GradientBox;
    LinearGradient gradient;
    gradient.colors = {toArgb(uiColours().secondary), toArgb(uiColours().primary)};
    box->setGradient(gradient);
    // Half of the 72-pixel side, which makes the box a circle.
    box->setCornerRadii(CornerRadii::all(36));
    box->setShadow(glowShadow(toQColor(gradient.middleColor())));
    box->setFixedSize(72, 72);
    auto* centre = new QHBoxLayout(box);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(new IconLabel(glyph, 34, QColor(Qt::white)), 0, Qt::AlignCenter);
    return box;
}

// The stretches split the spare height 1 to 2, so the message sits above the middle: of 300 spare
// pixels, 100 go above it and 200 below. The widget is returned without a parent; showMessage puts
// it in a layout, which takes it over.
QWidget* centeredMessage(const QString& glyph, const QString& title, const QString& subtitle)
{
    auto* message = new QWidget;
    message->setObjectName(QStringLiteral("lyricsSearch.message"));
    auto* column = new QVBoxLayout(message);
    column->setContentsMargins(32, 48, 32, 32);
    column->setSpacing(12);
    column->addStretch(1);
    auto* badge = messageBadge(glyph);
    // The glyph is part of the name, so the states can be told apart by it, as in
    // lyricsSearch.message.icon.cloud_off.
    badge->setObjectName(QStringLiteral("lyricsSearch.message.icon.") + glyph);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* titleLabel = new TextLabel(title, &TypeScale::titleLarge);
    titleLabel->setObjectName(QStringLiteral("lyricsSearch.message.title"));
    titleLabel->setWeight(700);
    titleLabel->setWordWrap(true);
    titleLabel->setAlignment(Qt::AlignHCenter);
    column->addWidget(titleLabel);
    // An error passes its text as the title and no subtitle, and then no empty label is left to
    // take up spacing.
    if (!subtitle.isEmpty()) {
        auto* sub = new TextLabel(subtitle, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
        sub->setObjectName(QStringLiteral("lyricsSearch.message.subtitle"));
        sub->setWordWrap(true);
        sub->setAlignment(Qt::AlignHCenter);
        column->addWidget(sub);
    }
    column->addStretch(2);
    return message;
}

QWidget* busy()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("lyricsSearch.busy"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(32, 48, 32, 32);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(new CircularProgress, 0, Qt::AlignHCenter);
    auto* text = new TextLabel(QStringLiteral("Searching the community lyrics library —\n"
                                              "it can take a few seconds when it's busy."),
                               &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    text->setObjectName(QStringLiteral("lyricsSearch.busy.text"));
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch(2);
    return panel;
}

} // namespace

LyricsSearchScreen::LyricsSearchScreen(LyricsScope& scope, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_covers(CoverIndex::of(scope.setlists()))
{
    setObjectName(QStringLiteral("lyricsSearch"));
    // On a page the window no longer paints under the page nor again with every repaint of its
    // own; in the tools sheet the page stays see-through.
    fillOverSolidBackdrop(this);
    // Built from the top down: under the application's style sheet each widget moved into another
    // parent is styled again with everything under it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* paste = new IconButton(QStringLiteral("edit_note"), QStringLiteral("Paste your own lyrics"));
    paste->setObjectName(QStringLiteral("lyricsSearch.paste"));
    // The navigator is looked up at the click, once the page has its place in the window. With
    // none around the page, the click does nothing.
    connect(paste, &QAbstractButton::clicked, this, [this] {
        if (auto* navigator = Navigator::of(this))
            navigator->pushRoute(new Route(RouteKind::page, new PasteLyricsScreen(m_scope), QStringLiteral("pasteLyrics")));
    });
    ToolHeaderParts parts;
    parts.actions = {paste};
    auto* body = new QWidget;
    layout->addWidget(new ToolScaffold(scope.toolLookup(), QStringLiteral("lyrics"), body, parts, nullptr, this));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(12);

    auto* field = new TextField(QStringLiteral("lyricsSearch.search"), body);
    field->setIconName(QStringLiteral("search"));
    field->setHint(QStringLiteral("Search song or artist…"));
    m_field = field->edit();
    // The clear button sits over the field's end, inside its box.
    m_clear = new IconButton(QStringLiteral("close"), QStringLiteral("Clear"), field);
    m_clear->setObjectName(QStringLiteral("lyricsSearch.clear"));
    m_clear->setVisible(false);
    // Keeps typed text from running underneath the clear button, which lies over the field and
    // takes no part in its layout.
    m_field->setTextMargins(0, 0, 36, 0);
    // The button has no layout to place it, so eventFilter moves it whenever the field is resized.
    field->installEventFilter(this);
    column->addWidget(field);
    // textEdited reports the user's edits and not text set from code, so the debounce runs for
    // typing alone.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { onEdited(text); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(m_clear, &QAbstractButton::clicked, this, [this] { clear(); });

    // Must be set before rebuildResults runs below, since showMessage and showHits add their
    // widgets to this column.
    m_column = column;

    connect(&scope.lyrics(), &LyricsController::changed, this, [this] { rebuildResults(); });
    connect(&scope.setlists(), &SetlistController::changed, this, [this] { rebuildResults(); });
    // The controller may still hold a search from an earlier opening, so its state is drawn now
    // instead of waiting for the next change.
    rebuildResults();
}

// The timer's callback holds a bare pointer to this page and must not fire once the page is gone.
LyricsSearchScreen::~LyricsSearchScreen() { cancelPending(); }

bool LyricsSearchScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        auto* field = static_cast<QWidget*>(watched);
        const QRect box = m_field->geometry();
        // Eight pixels from the right end, centred on the line edit's height: in a field 400 wide,
        // a button 32 wide goes to x = 360.
        m_clear->move(field->width() - m_clear->width() - 8, box.center().y() - m_clear->height() / 2);
        m_clear->raise();
    }
    return QWidget::eventFilter(watched, event);
}

// Each edit replaces the timer of the one before. With edits at 0, 200 and 400 ms and a delay of
// 450 ms, one search starts, at 850 ms, with the last text.
void LyricsSearchScreen::onEdited(const QString& text)
{
    m_clear->setVisible(!text.isEmpty());
    cancelPending();
    const QString query = text;
    m_pending = m_scope.clock().startTimer(kDebounceMs, [this, query] {
        // The timer has fired, so its id is dropped first; otherwise a later cancelPending would
        // try to cancel a timer that is already spent.
        m_pending = 0;
        startSearch(query);
    });
}

void LyricsSearchScreen::submit()
{
    // Without this the waiting debounce would search for the same text again after Enter.
    cancelPending();
    startSearch(m_field->text());
}

void LyricsSearchScreen::clear()
{
    {
        // The field is emptied without signals, so this can't reach onEdited and start a new
        // debounce.
        const QSignalBlocker quiet(m_field);
        m_field->clear();
    }
    m_clear->setVisible(false);
    // Comes before clearSearch, so a search still waiting on the timer can't start afterwards and
    // fill the emptied page again.
    cancelPending();
    m_scope.lyrics().clearSearch();
}

void LyricsSearchScreen::cancelPending()
{
    if (m_pending)
        m_scope.clock().cancelTimer(m_pending);
    // Zero means that no timer is waiting, which makes a second call harmless.
    m_pending = 0;
}

void LyricsSearchScreen::startSearch(const QString& text)
{
    // The task isn't awaited here; the page redraws when the controller signals changed.
    fireAndForget(m_scope.lyrics().search(text));
}

// Only what was hidden is shown: showing a new part early would style it before it reaches the
// window and again on the way there.
void LyricsSearchScreen::showAgain(QWidget* part)
{
    // A new widget counts as hidden too, but without the explicit flag, which Qt sets once show or
    // hide has been called on it. Such a part is left for its parent to show.
    if (part->testAttribute(Qt::WA_WState_ExplicitShowHide) && part->isHidden())
        part->show();
}

// Takes over message and drops the one before it. The hit list is hidden and kept, so going back
// to hits doesn't build it again.
void LyricsSearchScreen::showMessage(QWidget* message)
{
    if (!m_messageArea) {
        m_messageArea = new QScrollArea(m_column->parentWidget());
        m_messageArea->setObjectName(QStringLiteral("lyricsSearch.scroll"));
        m_messageArea->setFrameShape(QFrame::NoFrame);
        m_messageArea->setWidgetResizable(true);
        m_messageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_messageArea->viewport()->setAutoFillBackground(false);
        auto* results = new QWidget;
        results->setObjectName(QStringLiteral("lyricsSearch.results"));
        m_messageColumn = new QVBoxLayout(results);
        m_messageColumn->setContentsMargins(0, 4, 0, 16);
        m_messageArea->setWidget(results);
        m_column->addWidget(m_messageArea, 1);
    }
    while (QLayoutItem* item = m_messageColumn->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        // The layout item is ours once taken out, and deleting it doesn't delete its widget, hence
        // the separate deleteLater.
        delete item;
    }
    m_messageColumn->addWidget(message);
    if (m_hits)
        m_hits->hide();
    showAgain(m_messageArea);
}

void LyricsSearchScreen::showHits(const QList<LyricsHit>& hits)
{
    if (!m_hits) {
        m_hits = new LyricsHitList(m_column->parentWidget());
        m_hits->setObjectName(QStringLiteral("lyricsSearch.hits"));
        connect(m_hits, &LyricsHitList::opened, this, [this](int row) {
            // A copy, so the strings handed to the new page don't depend on the list's own
            // storage.
            const LyricsHit hit = m_hits->hit(row);
            openLyrics(hit.artistName, hit.plainLyrics, hit.trackName);
        });
        m_column->addWidget(m_hits, 1);
        // Made after the header's buttons, yet Tab from the field comes here first.
        QWidget::setTabOrder(m_field, m_hits);
    }
    // One key for each hit, in the hits' order and with duplicates kept, so that the marks line up
    // with the rows by index.
    QStringList keys;
    keys.reserve(hits.size());
    for (const LyricsHit& hit : hits)
        keys << favouriteKey(hit.artistName, hit.trackName);
    m_hits->setHits(hits, m_covers.coversAmong(keys));
    if (m_messageArea)
        m_messageArea->hide();
    showAgain(m_hits);
}

void LyricsSearchScreen::rebuildResults()
{
    // The order matters. Loading comes first, so a running search hides the outcome of the last
    // one; an error comes before the results; and hasSearched is asked before the empty check, or
    // a page not yet used would say "No matches".
    const LyricsController& lyrics = m_scope.lyrics();
    if (lyrics.loading())
        showMessage(busy());
    else if (lyrics.error())
        showMessage(centeredMessage(QStringLiteral("cloud_off"), *lyrics.error(), {}));
    else if (!lyrics.hasSearched())
        showMessage(centeredMessage(QStringLiteral("lyrics"), QStringLiteral("Find any song"),
                                    QStringLiteral("Type a song title or artist to look up its lyrics.")));
    else if (lyrics.results().isEmpty())
        showMessage(centeredMessage(QStringLiteral("search_off"), QStringLiteral("No matches"),
                                    QStringLiteral("Try a different spelling or add the artist’s name.")));
    else
        showHits(lyrics.results());
}

// The three strings have the same type, and their order here differs from that of
// LyricsViewScreen's constructor, so a mix-up would still compile. The lyrics always reach that
// page as a set optional, even when they are empty.
void LyricsSearchScreen::openLyrics(const QString& artist, const QString& lyrics, const QString& title)
{
    if (auto* navigator = Navigator::of(this))
        navigator->pushRoute(
            new Route(RouteKind::page, new LyricsViewScreen(m_scope, artist, title, lyrics), QStringLiteral("lyricsView")));
}
