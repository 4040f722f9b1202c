/*
 * Shows the trash as a scrolling list of cards, each with a button to restore its entry and one to
 * delete it for good. The constructor puts up a spinner and starts reload(), which fetches the
 * entries and has showEntries() build the page anew; addCards() then adds cards in batches as the
 * user nears the end. Restoring and deleting don't edit the list in place but run reload() again,
 * so the page follows what the store holds. The coroutines hold a QPointer to the screen, because
 * it may be closed while they wait.
 */
#include "features/settings/trash_screen.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/trash_store.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"
#include "features/setlist/setlist_membership.h"
#include "features/settings/settings_scope.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/page_app_bar.h"
#include "kit/furniture/page_body.h"
#include "kit/ui/button.h"
#include "kit/ui/card.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

// Cards made at first and on each step of scrolling near the end.
constexpr int kBatch = 40;

// Both pointers refer to string literals, so nothing here owns or frees them.
struct TypeLook {
    const char* icon;
    const char* label;
};

TypeLook lookOf(const QString& type)
{
    if (type == QLatin1String("note"))
        return {"music_note", "Song"};
    if (type == QLatin1String("song"))
        return {"lyrics", "Live song"};
    if (type == QLatin1String("setlist"))
        return {"queue_music", "Gig / setlist"};
    if (type == QLatin1String("demo"))
        return {"equalizer", "Demo"};
    // An unknown type still gets a card, so its entry can be seen and deleted. Restoring it fails
    // in restoreEntry().
    return {"description", "Item"};
}

} // namespace

// Counts whole days and drops the rest: 36 hours left are 129600000 ms, and divided by 86400000
// that gives 1. The last day reads 0, and so does an entry past its time. The upper bound holds
// the result at 30 if deletedAt lies ahead of now.
int trashDaysLeft(const LocalDateTime& deletedAt, const LocalDateTime& now)
{
    const qint64 endMs = deletedAt.millisecondsSinceEpoch() + TrashStore::kKeepSeconds * 1000;
    const qint64 leftMs = endMs - now.millisecondsSinceEpoch();
    return int(std::clamp<qint64>(leftMs / (86400LL * 1000), 0, 30));
}

// Only 1 takes the singular, so zero reads "0 days".
QString dayCountText(qint64 days)
{
    return QString::number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
}

TrashScreen::TrashScreen(SettingsScope& scope, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_scroll(new QScrollArea)
{
    setObjectName(QStringLiteral("trash"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new PageAppBar(QStringLiteral("Trash")));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    page->addWidget(m_scroll, 1);

    auto* progress = new CircularProgress;
    progress->setObjectName(QStringLiteral("trash.progress"));
    auto* centre = new QWidget;
    auto* c = new QVBoxLayout(centre);
    c->addWidget(progress, 0, Qt::AlignCenter);
    m_scroll->setWidget(centre);
    m_content = centre;

    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // The next batch starts 400 px before the end, so cards are there before the user reaches
        // it. With 95 entries the count goes 40, 80, 95, and then the size test stops further
        // calls.
        if (m_entries && m_made < m_entries->size() && value >= m_scroll->verticalScrollBar()->maximum() - 400)
            addCards(m_made + kBatch);
    });
    // A QCoro task runs at once up to its first real wait, so the spinner and the scroll area have
    // to be in place before this call.
    fireAndForget(reload());
}

QCoro::Task<> TrashScreen::reload()
{
    QPointer<TrashScreen> self(this);
    // Each load remembers its own number. If 1 and 2 are both under way m_loads is 2, so the
    // answer to 1 finds 1 != 2 and is dropped.
    const int load = ++m_loads;
    QList<TrashEntry> entries = co_await m_scope.trash().list();
    // A later load's answer wins over an earlier one that arrives after it.
    if (!isStillShown(QPointer<QWidget>(self.data())) || load != self->m_loads)
        co_return;
    self->showEntries(std::move(entries));
}

// Replaces the whole content on each load and starts counting cards from zero. The new content is
// filled before it is swapped in, and reloaded() is emitted after the swap.
void TrashScreen::showEntries(QList<TrashEntry> entries)
{
    m_entries = std::move(entries);
    m_made = 0;
    auto* content = new QWidget;
    if (m_entries->isEmpty()) {
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(32, 32, 32, 32);
        col->setSpacing(12);
        col->addStretch(1);
        col->addWidget(new IconLabel(QStringLiteral("delete_outline"), 64, &ColorScheme::onSurfaceVariant), 0,
            Qt::AlignHCenter);
        auto* title = new TextLabel(QStringLiteral("Nothing in the trash"), &TypeScale::titleLarge);
        title->setObjectName(QStringLiteral("trash.empty"));
        title->setAlignment(Qt::AlignHCenter);
        col->addWidget(title);
        auto* text = new TextLabel(QStringLiteral("Deleted songs, demos and gigs wait here for 30 days before they're "
                                                  "gone for good."),
            &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
        text->setAlignment(Qt::AlignHCenter);
        text->setWordWrap(true);
        col->addWidget(text);
        col->addStretch(1);
        // The former layout goes away with the old content, so the pointer is cleared; addCards()
        // returns early on null.
        m_cards = nullptr;
    } else {
        auto* column = new QWidget;
        m_cards = new QVBoxLayout(column);
        m_cards->setContentsMargins(16, 12, 16, 24);
        m_cards->setSpacing(8);
        // The stretch goes in first because addCards() inserts before the last item. It keeps a
        // short list at the top of the page.
        m_cards->addStretch(1);
        m_made = 0;
        // The first cards go in before the body is made: it learns from them that its height
        // follows its width.
        addCards(kBatch);
        auto* wrap = new QVBoxLayout(content);
        wrap->setContentsMargins(0, 0, 0, 0);
        wrap->addWidget(new PageBody(column, 780));
    }
    // The old content may hold the button whose click brought us here.
    QWidget* old = m_scroll->takeWidget();
    // setWidget() deletes the widget it replaces on the spot, so the old one is taken out first
    // and deleted later from the event loop.
    if (old)
        old->deleteLater();
    m_scroll->setWidget(content);
    m_content = content;
    emit reloaded();
}

// Makes the cards from m_made up to, but not including, upTo, cut to the number of entries.
// Calling it with a bound already reached adds nothing.
void TrashScreen::addCards(int upTo)
{
    if (!m_cards || !m_entries)
        return;
    // Read once per call, so all cards of a batch count their days from the same moment.
    const LocalDateTime now = m_scope.clock().now();
    const int end = std::min<int>(upTo, int(m_entries->size()));
    for (int i = m_made; i < end; ++i) {
        const TrashEntry& entry = (*m_entries)[i];
        const TypeLook look = lookOf(entry.type);
        // The part names carry the position in the current list, not an id of the entry, so after
        // a reload the same number can belong to another entry.
        const QString n = QString::number(i);
        auto* card = new Card;
        card->setObjectName(QStringLiteral("trash.card.") + n);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(16, 12, 8, 12);
        row->setSpacing(14);
        row->addWidget(new IconLabel(QLatin1String(look.icon), 24, &ColorScheme::onSurfaceVariant));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new TextLabel(entry.title, &TypeScale::titleSmall);
        title->setObjectName(QStringLiteral("trash.title.") + n);
        title->setMaximumLines(2);
        auto* subtitle = new TextLabel(QLatin1String(look.label) + QStringLiteral(" · gone for good in ")
                + dayCountText(trashDaysLeft(entry.deletedAt, now)),
            &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
        subtitle->setObjectName(QStringLiteral("trash.subtitle.") + n);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        auto* restoreButton = new IconButton(QStringLiteral("restore"), QStringLiteral("Restore"));
        restoreButton->setObjectName(QStringLiteral("trash.restore.") + n);
        auto* deleteButton = new IconButton(QStringLiteral("delete_forever"), QStringLiteral("Delete forever"));
        deleteButton->setObjectName(QStringLiteral("trash.delete.") + n);
        deleteButton->setColourRole(&ColorScheme::error);
        row->addWidget(restoreButton);
        row->addWidget(deleteButton);
        // The handlers hold copies of the entry, since a reload replaces m_entries while a restore
        // or a dialog may still be running.
        connect(restoreButton, &IconButton::clicked, this, [this, entry] { fireAndForget(restore(entry)); });
        connect(deleteButton, &IconButton::clicked, this, [this, entry] { fireAndForget(deleteForever(entry)); });
        // The last item is the stretch, so count() - 1 puts the card after the earlier cards and
        // before it.
        m_cards->insertWidget(m_cards->count() - 1, card);
    }
    m_made = std::max(m_made, end);
}

// Rebuilds the record from its stored JSON and hands it to the controller for its type. The entry
// comes by reference and is read across the wait, so the caller has to keep it alive; restore()
// does so by awaiting this call with its own copy.
QCoro::Task<> TrashScreen::restoreEntry(const TrashEntry& entry)
{
    SettingsScope& scope = m_scope;
    if (entry.type == QLatin1String("note")) {
        co_await scope.notes().restore(std::make_shared<Note>(Note::fromJson(entry.data)));
    } else if (entry.type == QLatin1String("song")) {
        auto song = std::make_shared<Song>(Song::fromJson(entry.data));
        // A song's places in setlists are kept in extra, apart from its data, and are passed along
        // so they can be restored with it.
        co_await scope.setlists().restoreSong(song, membershipsFromExtra(entry.extra));
    } else if (entry.type == QLatin1String("setlist")) {
        co_await scope.setlists().restoreSetlist(std::make_shared<Setlist>(Setlist::fromJson(entry.data)));
    } else if (entry.type == QLatin1String("demo")) {
        co_await scope.performances().restoreProject(
            std::make_shared<PerformanceProject>(PerformanceProject::fromJson(entry.data)));
    } else {
        // Ends up in restore() as the failure text: type "x" shows "Restore failed: unknown type
        // x".
        throw std::runtime_error((QStringLiteral("unknown type ") + entry.type).toStdString());
    }
}

// Takes the entry by value, because the button that started this, and the copy its handler holds,
// are deleted by the reload.
QCoro::Task<> TrashScreen::restore(TrashEntry entry)
{
    QPointer<TrashScreen> self(this);
    std::optional<QString> failure;
    try {
        co_await restoreEntry(entry);
    } catch (const RecordReadError& e) {
        // Caught ahead of the general case so that the error's own message() is shown.
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (isStillShown(QPointer<QWidget>(self.data())))
        if (SnackBarHost* host = SnackBarHost::of(self)) {
            // Clears the message on show first, so the result of this restore doesn't wait behind
            // an earlier one.
            host->hideCurrent();
            host->show(failure ? QStringLiteral("Restore failed: ") + *failure
                               : QStringLiteral("“") + entry.title + QStringLiteral("” restored."));
        }
    // Reloads after a failure as well, so the list matches the store whatever the restore got
    // done.
    if (self)
        co_await self->reload();
}

QCoro::Task<> TrashScreen::deleteForever(TrashEntry entry)
{
    QPointer<TrashScreen> self(this);
    // Taken before the dialog opens, because the screen may be gone when the answer comes; a
    // confirmed deletion is then still carried out.
    TrashStore& trash = m_scope.trash();
    auto* dialog = new AlertDialog(QStringLiteral("trashDeleteDialog"));
    dialog->setTitle(QStringLiteral("Delete “") + entry.title + QStringLiteral("” forever?"));
    dialog->setMessage(QStringLiteral("This cannot be undone — not even from here."));
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, QVariant(), QStringLiteral("trashDeleteDialog.cancel"));
    Button* confirm = dialog->addAction(
        QStringLiteral("Delete forever"), ButtonKind::filled, true, QStringLiteral("trashDeleteDialog.confirm"));
    confirm->setColours(uiColours().error, uiColours().onError);
    const QVariant answer = co_await showDialog(this, dialog);
    // Cancel carries an invalid QVariant, which reads as false, so nothing is deleted without the
    // true of the confirm button.
    if (!answer.toBool())
        co_return;
    co_await trash.deleteForever(entry);
    if (self)
        co_await self->reload();
}
