/*
 * Lists the songs that match a search field and opens the tapped one on stage. Typing refreshes
 * the list at once, while library changes are gathered into one refresh on the next turn of the
 * event loop. A refresh fetches the matches, drops the old rows and makes the first batch;
 * scrolling and resizing then ask for more rows through the same fill step. That step relies on
 * two counters, the rows made and their summed height, which must be reset whenever the rows are
 * removed.
 */
#include "features/setlist/screens/song_search_screen.h"

#include "features/setlist/screens/gig_actions.h"
#include "features/setlist/screens/setlist_scope.h"
#include "features/setlist/setlist_controller.h"
#include "features/setlist/ui/song_tile.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/icon_button.h"
#include "kit/theme/type_scale.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Rows made at a time, and how far below the visible part the list keeps rows ready.
constexpr int kBatch = 40;
constexpr int kReadyBelow = 800;

} // namespace

SongSearchScreen::SongSearchScreen(SetlistScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
{
    setObjectName(QStringLiteral("songSearch"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget;
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 8, 0);
    auto* back = new IconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"));
    back->setObjectName(QStringLiteral("songSearch.back"));
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this))
            navigator->maybePop();
    });
    row->addWidget(back);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("songSearch.field"));
    m_field->setPlaceholderText(QStringLiteral("Search any song…"));
    m_field->setFrame(false);
    m_field->setFont(uiTheme().text.titleMedium.font());
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    row->addWidget(m_field, 1);
    m_clear = new IconButton(QStringLiteral("close"), QStringLiteral("Clear"));
    m_clear->setObjectName(QStringLiteral("songSearch.clear"));
    m_clear->hide();
    // Clearing the field emits textChanged, which hides this button and brings back the full list.
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_field->clear(); });
    row->addWidget(m_clear);
    column->addWidget(bar);

    m_message = new TextLabel({}, &TypeScale::bodyLarge, &ColorScheme::onSurfaceVariant);
    m_message->setObjectName(QStringLiteral("songSearch.message"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(24, 24, 24, 24);
    column->addWidget(m_message, 1);

    m_area = new QScrollArea;
    m_area->setObjectName(QStringLiteral("songSearch.list"));
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setWidgetResizable(true);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listHolder = new QWidget;
    m_list = new QVBoxLayout(m_listHolder);
    m_list->setContentsMargins(16, 8, 16, 16);
    m_list->setSpacing(10);
    // This stretch stays the last item in the layout: rows are inserted before it, and refresh
    // leaves it in place. It keeps a short list at the top.
    m_list->addStretch();
    m_area->setWidget(m_listHolder);
    // Must come after setWidget, which turns automatic background filling on for the widget it is
    // given.
    m_listHolder->setAutoFillBackground(false);
    m_area->viewport()->setAutoFillBackground(false);
    // A taller viewport can uncover space without any scrolling, so its resizes are watched as
    // well.
    m_area->viewport()->installEventFilter(this);
    connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        fillTo(value + m_area->viewport()->height() + kReadyBelow);
    });
    column->addWidget(m_area, 1);

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        refresh();
    });
    // A save often notifies more than once; the list is rebuilt once for them all.
    connect(&scope.setlists(), &SetlistController::changed, this, [this] {
        if (m_refreshQueued)
            return;
        m_refreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before refreshing, so that a change reported during the refresh queues
            // another one instead of being lost.
            m_refreshQueued = false;
            refresh();
        });
    });
    // Needs the field, message and list to exist, so it comes last in the constructor.
    refresh();
}

void SongSearchScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
}

bool SongSearchScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area->viewport() && event->type() == QEvent::Resize)
        fillTo(m_area->verticalScrollBar()->value() + m_area->viewport()->height() + kReadyBelow);
    return QWidget::eventFilter(watched, event);
}

void SongSearchScreen::refresh()
{
    const QString query = m_field->text();
    SetlistController& controller = m_scope.setlists();
    // Trimming decides only whether there is a query; a field of spaces lists the whole library,
    // while a real query is passed on untrimmed.
    m_results = query.trimmed().isEmpty() ? controller.songs() : controller.searchSongs(query);

    // Stops at one item, the stretch. The rows are deleted at once rather than later, so this must
    // not run from inside a row's own tap handler.
    while (m_list->count() > 1) {
        QLayoutItem* item = m_list->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Reset before the scroll bar is moved below, since that can emit valueChanged and call fillTo
    // straight away.
    m_made = 0;
    m_madeHeight = 0;
    const bool empty = m_results.isEmpty();
    if (empty) {
        m_message->setText(query.trimmed().isEmpty()
                ? QStringLiteral("No songs in your library yet.")
                : QStringLiteral("No songs match “") + query + QStringLiteral("”."));
    }
    m_message->setVisible(empty);
    m_area->setVisible(!empty);
    m_area->verticalScrollBar()->setValue(0);
    // In the constructor the viewport has not been laid out yet, so at least 720 px is assumed and
    // rows are made down to 1520 px or further.
    fillTo(std::max(m_area->viewport()->height(), 720) + kReadyBelow);
}

// Makes rows until their summed height reaches bottom or the results run out. If each row takes 82
// px with its spacing, a call with 1520 makes one batch of 40, or 3280 px; with a 720 px viewport
// the next batch comes once the scroll value passes 1760. Calls for a height already covered do
// nothing.
void SongSearchScreen::fillTo(int bottom)
{
    // Heights are summed from the rows themselves: rows added to a shown list only count in its
    // layout once they are shown, a turn of the event loop later.
    while (m_made < m_results.size() && m_madeHeight < bottom) {
        // The last batch may be smaller: with 50 results the second one ends at 50, not 80.
        const int end = std::min<int>(m_results.size(), m_made + kBatch);
        for (; m_made < end; ++m_made) {
            const std::shared_ptr<Song> song = m_results.at(m_made);
            SongTileParts parts;
            parts.trailing = new IconLabel(QStringLiteral("play_circle"), 28, &ColorScheme::primary);
            // The handler holds its own shared pointer, so the song stays alive for the row even
            // after m_results is replaced.
            parts.onTap = [this, song] { open(song); };
            auto* tile = new SongTile(*song, parts);
            m_madeHeight += tile->sizeHint().height() + m_list->spacing();
            // The last index belongs to the stretch, so inserting at count - 1 puts the row after
            // the earlier rows and before it.
            m_list->insertWidget(m_list->count() - 1, tile);
        }
    }
}

void SongSearchScreen::open(const std::shared_ptr<Song>& song)
{
    pushStageView(this, m_scope.routes(), song, nullptr, false);
}
