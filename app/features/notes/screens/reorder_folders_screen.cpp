/*
 * Shows the folders as draggable cards and writes a new order after a drop. The card list is made
 * afresh from the controller, once at the start and again after its change signal, unless a drag
 * is running at that moment. A drop goes the other way: the list reports two positions, which are
 * handed to the controller as a write.
 */
#include "features/notes/screens/reorder_folders_screen.h"

#include "features/notes/notes_controller.h"
#include "features/notes/screens/page_bar.h"
#include "features/notes/screens/song_actions.h"
#include "features/notes/screens/songs_scope.h"
#include "features/notes/screens/songs_texts.h"
#include "features/notes/screens/songs_widgets.h"
#include "kit/furniture/elided_label.h"
#include "kit/ui/card.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/reorderable_list.h"
#include "kit/ui/route.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

ReorderFoldersScreen::ReorderFoldersScreen(SongsScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("reorderAlbums"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PageBar(QStringLiteral("reorderAlbums.bar"), QStringLiteral("Reorder albums")));
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    fillWithSurface(m_scroll->viewport());
    layout->addWidget(m_scroll, 1);
    // A drop has moved the row already; rebuilding on the change would fight a drag in progress.
    connect(&scope.notes(), &NotesController::changed, this, [this] {
        // The list is still null if a change arrives before the first rebuild. The zero timer
        // waits for the event loop, because a rebuild deletes the list whose signal may still be
        // running; with this as context, it is dropped if the screen goes first.
        if (!m_list || !m_list->isDragging())
            QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    rebuild();
}

// Replaces the list as well as the cards, so a pointer taken from list() is good only until the
// next rebuild.
void ReorderFoldersScreen::rebuild()
{
    NotesController& notes = m_scope.notes();
    auto* content = new QWidget;
    fillWithSurface(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 32);
    m_list = new ReorderableList(Qt::Vertical);
    m_list->setObjectName(QStringLiteral("reorderAlbums.list"));
    m_list->setSpacing(8);
    for (const auto& folder : notes.folders()) {
        auto* card = new Card;
        card->setObjectName(QStringLiteral("reorderAlbums.") + folder->id);
        card->setColourRole(&ColorScheme::surfaceContainerLow);
        card->setCornerRadii(CornerRadii::all(16));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 10, 8, 10);
        row->setSpacing(12);
        // A folder without a colour of its own takes the theme's primary; fromRgba keeps the alpha
        // of a stored one.
        const QColor colour = folder->appearance.color() ? QColor::fromRgba(*folder->appearance.color()) : uiColours().primary;
        row->addWidget(new IconLabel(folder->appearance.icon().value_or(QStringLiteral("album")), 24, colour));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        TextStyle nameStyle = uiTheme().text.bodyLarge;
        nameStyle.weight = 700;
        texts->addWidget(elidedText(folder->name, nameStyle, &ColorScheme::onSurface, 1));
        texts->addWidget(elidedText(songCount(notes.noteCountIn(folder->id)), uiTheme().text.bodySmall,
            &ColorScheme::onSurfaceVariant, 1));
        row->addLayout(texts, 1);
        if (folder->pinned)
            row->addWidget(new IconLabel(QStringLiteral("push_pin"), 16, &ColorScheme::primary));
        auto* handle = new IconLabel(QStringLiteral("drag_handle"), 24, &ColorScheme::onSurfaceVariant);
        handle->setObjectName(QStringLiteral("reorderAlbums.%1.handle").arg(folder->id));
        handle->setFixedSize(40, 40);
        row->addWidget(handle);
        m_list->addRow(card, handle);
    }
    QPointer<QWidget> page(this);
    // The positions count rows, so the cards must be added in the order of folders(), one for
    // each. The guarded page pointer lets the write outlast the screen.
    connect(m_list, &ReorderableList::reordered, this,
        [page, &notes](int from, int to) { startWrite(page, notes.reorderFolders(from, to)); });
    column->addWidget(m_list);
    column->addStretch(1);
    // The scroll area takes ownership here and deletes the previous content, along with the old
    // list and its connections.
    m_scroll->setWidget(content);
}

void ReorderFoldersScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), uiColours().surface);
}
