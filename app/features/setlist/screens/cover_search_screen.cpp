/*
 * Searches for a song's lyrics and stores a chosen hit as a cover, and offers the sheet that leads
 * there. The page keeps no results of its own: search() starts a request on the lyrics controller,
 * and rebuild() draws whatever state that controller is in each time it or the setlist controller
 * reports a change. Tapping a hit runs add(), whose save comes back as such a change and turns the
 * row's mark into a check. showAddCoverSheet() first asks for the way to add, then pushes either
 * this page or the song editor.
 */
#include "features/setlist/screens/cover_search_screen.h"

#include "core/async.h"
#include "features/lyrics/lyrics_controller.h"
#include "features/setlist/lrc_lyrics.h"
#include "features/setlist/screens/gig_actions.h"
#include "features/setlist/screens/setlist_scope.h"
#include "features/setlist/setlist_controller.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/icon_button.h"
#include "kit/theme/type_scale.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/card.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "models/favourite_lyrics.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Shared by the idle, error and no-match states. They may use one object name for the text because
// rebuild() shows a single state at a time.
QWidget* message(const QString& icon, const QString& text)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(32, 48, 32, 16);
    column->setSpacing(12);
    column->addWidget(new IconLabel(icon, 48, &ColorScheme::onSurfaceVariant), 0, Qt::AlignHCenter);
    auto* label = new TextLabel(text, &TypeScale::bodyLarge, &ColorScheme::onSurfaceVariant);
    label->setObjectName(QStringLiteral("coverSearch.message"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    column->addWidget(label);
    return box;
}

} // namespace

CoverSearchScreen::CoverSearchScreen(SetlistScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
{
    setObjectName(QStringLiteral("coverSearch"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget;
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 8, 0);
    auto* back = new IconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"));
    back->setObjectName(QStringLiteral("coverSearch.back"));
    connect(back, &QAbstractButton::clicked, this, [this] {
        // Looked up at the click, since the page is not yet under a navigator while it is being
        // constructed.
        if (Navigator* navigator = Navigator::of(this))
            navigator->maybePop();
    });
    row->addWidget(back);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("coverSearch.field"));
    m_field->setPlaceholderText(QStringLiteral("Search a song to cover…"));
    m_field->setFrame(false);
    m_field->setFont(uiTheme().text.titleMedium.font());
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    row->addWidget(m_field, 1);
    m_clear = new IconButton(QStringLiteral("close"), QStringLiteral("Clear"));
    m_clear->setObjectName(QStringLiteral("coverSearch.clear"));
    m_clear->hide();
    row->addWidget(m_clear);
    outer->addWidget(bar);

    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    m_body = new QWidget;
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(16, 8, 16, 16);
    m_column->setSpacing(10);
    area->setWidget(m_body);
    m_body->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    outer->addWidget(area, 1);

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        // Three keys at 0, 200 and 400 ms lead to one search at 850 ms, with the text as it stood
        // after the last key. The guarded pointer and the shown check keep a late timer from
        // searching for a page that is gone or no longer shown.
        m_debounce.start(kDebounceMs, [self = QPointer<CoverSearchScreen>(this), text] {
            if (self && isStillShown(QPointer<QWidget>(self)))
                self->search(text);
        });
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // Return searches at once; without the cancel the waiting timer would send the same text a
        // second time.
        m_debounce.cancel();
        search(m_field->text());
    });
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        // Clearing would emit textChanged, which would start the timer for a search with empty
        // text. With the signal blocked, that handler does not hide the button either, so it is
        // hidden by hand below.
        const QSignalBlocker quiet(m_field);
        m_field->clear();
        m_clear->hide();
        // A key pressed just before the click may still have a search waiting, which would bring
        // results back under an empty field.
        m_debounce.cancel();
        m_scope.lyrics().clearSearch();
        rebuild();
    });
    connect(&scope.lyrics(), &LyricsController::changed, this, &CoverSearchScreen::rebuild);
    // The covers decide which rows carry a check, so a change to them redraws the hits too.
    connect(&scope.setlists(), &SetlistController::changed, this, &CoverSearchScreen::rebuild);
    rebuild();
}

CoverSearchScreen::~CoverSearchScreen()
{
    m_debounce.cancel();
}

void CoverSearchScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
    // A page gets a show event each time it becomes visible again. The flag limits the reset to
    // the first one, so later ones leave the results in place; the focus returns to the field
    // every time.
    if (m_cleared)
        return;
    m_cleared = true;
    // What the lyrics tool showed last is not this page's: start idle.
    QTimer::singleShot(0, this, [this] {
        m_scope.lyrics().clearSearch();
        rebuild();
    });
}

void CoverSearchScreen::search(const QString& text)
{
    // Nothing is returned here: the outcome reaches the page through the controller's changed
    // signal and rebuild().
    fireAndForget(m_scope.lyrics().search(text));
}

bool CoverSearchScreen::alreadyAdded(const LyricsHit& hit) const
{
    // Both sides go through favouriteKey with the artist first, so a hit and a cover are compared
    // by the same rule. Swapping the arguments on one side would break the match.
    const QString key = favouriteKey(hit.artistName, hit.trackName);
    for (const std::shared_ptr<Song>& cover : m_scope.setlists().covers())
        if (favouriteKey(cover->artist, cover->title) == key)
            return true;
    return false;
}

void CoverSearchScreen::rebuild()
{
    // Rebuilt from inside a row's own click (the save notifies): old rows go later, out of sight now.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        // The closing stretch is an item without a widget, so just the item is deleted for it.
        // Clearing the name lets a lookup by object name find the new row, not the old one still
        // waiting for deletion.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    const LyricsController& lyrics = m_scope.lyrics();
    // The order of the tests matters: a running search hides an earlier error or result, and an
    // empty result list means "no matches" only once a search has been made.
    if (lyrics.loading()) {
        auto* busy = new QWidget;
        busy->setObjectName(QStringLiteral("coverSearch.busy"));
        auto* column = new QVBoxLayout(busy);
        column->setContentsMargins(32, 48, 32, 16);
        column->setSpacing(16);
        column->addWidget(new CircularProgress, 0, Qt::AlignHCenter);
        auto* text = new TextLabel(QStringLiteral("Searching the community lyrics library —\nit can take a few seconds "
                                                  "when it's busy."),
            &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
        text->setObjectName(QStringLiteral("coverSearch.message"));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        m_column->addWidget(busy);
    } else if (lyrics.error()) {
        m_column->addWidget(message(QStringLiteral("cloud_off"), *lyrics.error()));
        auto* retry = new Button(QStringLiteral("Try again"), ButtonKind::tonal);
        retry->setObjectName(QStringLiteral("coverSearch.retry"));
        retry->setIconName(QStringLiteral("refresh"));
        // Retries with the text in the field at the time of the click, which may differ from the
        // text that failed.
        connect(retry, &QAbstractButton::clicked, this, [this] { search(m_field->text()); });
        m_column->addWidget(retry, 0, Qt::AlignHCenter);
    } else if (!lyrics.hasSearched()) {
        m_column->addWidget(message(QStringLiteral("travel_explore"),
            QStringLiteral("Search any song to add it as a cover, lyrics included.")));
    } else if (lyrics.results().isEmpty()) {
        m_column->addWidget(message(QStringLiteral("search_off"),
            QStringLiteral("No matches. Try a different spelling or add the artist.")));
    } else {
        int index = 0;
        for (const LyricsHit& hit : lyrics.results()) {
            const bool added = alreadyAdded(hit);
            QString subtitle = hit.artistName;
            if (hit.albumName && !hit.albumName->isEmpty())
                subtitle += QStringLiteral(" · ") + *hit.albumName;
            // The index counts all hits, added ones included, so a row's name matches its position
            // in the results: the third is coverSearch.hit.2, and its mark ends in .add or .added.
            const QString name = QStringLiteral("coverSearch.hit.%1").arg(index++);
            auto* tile = new ListTile(QStringLiteral("library_music"), hit.trackName, subtitle);
            tile->setObjectName(name);
            tile->setTitleMaximumLines(2);
            auto* mark = new IconLabel(added ? QStringLiteral("check_circle") : QStringLiteral("add_circle_outline"), 24,
                added ? &ColorScheme::primary : &ColorScheme::onSurfaceVariant);
            mark->setObjectName(name + (added ? QStringLiteral(".added") : QStringLiteral(".add")));
            tile->setTrailingWidget(mark);
            if (!added) {
                tile->setClickable(true);
                // The hit is captured by value, as the results it came from may be replaced before
                // the click. Rows already added get no handler at all.
                connect(tile, &ListTile::clicked, this, [this, hit] { fireAndForget(add(hit)); });
            }
            m_column->addWidget(tile);
        }
    }
    m_column->addStretch();
}

// The hit is a by-value parameter, so the coroutine owns its copy and does not depend on the row
// that started it, which a rebuild may remove.
QCoro::Task<> CoverSearchScreen::add(LyricsHit hit)
{
    // Taken before the wait, because the page can be closed while the save is running.
    QPointer<CoverSearchScreen> self(this);
    auto song = std::make_shared<Song>(Song{.category = SongCategory::covers, .title = hit.trackName,
        .artist = hit.artistName, .lyrics = sanitizeLyrics(hit.plainLyrics)});
    QCoro::Task<bool> saving = awaitWrite(this, m_scope.setlists().saveSong(song));
    const bool saved = co_await std::move(saving);
    // A refused write has already been told by awaitWrite, so it ends quietly. The self test must
    // come before the shown test, which uses this and may run only while the page exists.
    if (!saved || !self || !isStillShown(QPointer<QWidget>(this)))
        co_return;
    if (SnackBarHost* host = SnackBarHost::of(this)) {
        host->hideCurrent();
        host->show(QStringLiteral("Added “") + song->title + QStringLiteral("” to Covers"), std::nullopt, 2000);
    }
}

QCoro::Task<> showAddCoverSheet(QWidget* context, SetlistScope& scope)
{
    // The sheet may stay open for long, and the widget that opened it can be deleted meanwhile.
    // The scope is a plain reference and has to outlive the wait.
    QPointer<QWidget> from(context);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 0, 8, 16);
    column->setSpacing(4);
    auto* search = new ListTile(QStringLiteral("travel_explore"), QStringLiteral("Search online for lyrics"),
        QStringLiteral("Find any song — the lyrics come with it"));
    search->setObjectName(QStringLiteral("addCover.search"));
    search->setClickable(true);
    // A tile only closes the sheet with a word as its answer. The next page is pushed after the
    // wait, from the opening widget and not from the sheet.
    QObject::connect(search, &ListTile::clicked, content, [content] { closeRouteOf(content, QStringLiteral("search")); });
    column->addWidget(search);
    auto* paste = new ListTile(QStringLiteral("content_paste"), QStringLiteral("Paste from the internet"),
        QStringLiteral("Copy a chord sheet or lyrics from any site and paste it in — chords convert automatically. Or "
                       "just write it yourself."));
    paste->setObjectName(QStringLiteral("addCover.paste"));
    paste->setClickable(true);
    QObject::connect(paste, &ListTile::clicked, content, [content] { closeRouteOf(content, QStringLiteral("paste")); });
    column->addWidget(paste);
    BottomSheetOptions options;
    options.showDragHandle = true;
    options.name = QStringLiteral("addCover");
    QCoro::Task<QVariant> shown = showBottomSheet(context, content, options);
    const QVariant answer = co_await std::move(shown);
    // An answer without text converts to an empty string, which matches neither choice, so nothing
    // is pushed.
    const QString chosen = answer.toString();
    if (!from)
        co_return;
    if (chosen == QLatin1String("search")) {
        pushRoutePage(from, new CoverSearchScreen(scope), QStringLiteral("coverSearch"));
    } else if (chosen == QLatin1String("paste")) {
        const AppRoutes& routes = scope.routes();
        // Checked before the call, because pushRoutePage can only catch a null page, not an unset
        // route.
        if (routes.librarySongEditor)
            pushRoutePage(from, routes.librarySongEditor(nullptr, SongCategory::covers), QStringLiteral("librarySongEditor"));
    }
}
