/*
 * Shows the songs of one tag under a page bar and follows changes to the notes. The constructor
 * builds the fixed frame and then the first content. Later changes go through scheduleRebuild(),
 * which queues one rebuild() for the next turn of the event loop. rebuild() reads the songs afresh
 * and fills the scroller with either a list of cards or a text.
 */
#include "features/notes/screens/tagged_notes_screen.h"

#include "features/notes/notes_controller.h"
#include "features/notes/screens/masonry_list.h"
#include "features/notes/screens/note_card_actions.h"
#include "features/notes/screens/page_bar.h"
#include "features/notes/screens/rebuilt_scroller.h"
#include "features/notes/screens/songs_scope.h"
#include "features/notes/screens/songs_widgets.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

TaggedNotesScreen::TaggedNotesScreen(SongsScope& scope, QString tag, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_tag(std::move(tag))
{
    setObjectName(QStringLiteral("tagNotes"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PageBar(QStringLiteral("tagNotes.bar"), QStringLiteral("#") + m_tag));
    m_scroll = rebuiltScroller(Qt::ScrollBarAlwaysOn);
    layout->addWidget(m_scroll, 1);
    connect(&scope.notes(), &NotesController::changed, this, &TaggedNotesScreen::scheduleRebuild);
    rebuild();
}

void TaggedNotesScreen::scheduleRebuild()
{
    // Several changes in one turn of the event loop share a single rebuild: three signals in a row
    // queue one timer.
    if (m_queued)
        return;
    m_queued = true;
    // With this as the timer's context, Qt drops the call if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void TaggedNotesScreen::rebuild()
{
    // Cleared before the work starts, so a change signalled during the rebuild queues another one
    // instead of being lost.
    m_queued = false;
    NotesController& notes = m_scope.notes();
    const RecordList<Note> songs = notes.notesWithTag(m_tag);
    RebuiltContent content(m_scroll, QMargins(16, 8, 16, 32));
    QVBoxLayout* column = content.column();
    // Reset here because the empty case makes no list; list() must not go on returning the
    // previous one.
    m_list = nullptr;
    if (songs.isEmpty()) {
        auto* empty = new TextLabel(QStringLiteral("No songs tagged “") + m_tag + QStringLiteral("”."),
            &TypeScale::bodyLarge, &ColorScheme::onSurfaceVariant);
        empty->setObjectName(QStringLiteral("tagNotes.empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        // Stretches of 1 above and 2 below put the text at a third of the spare height: of 300
        // spare, 100 lie above it.
        column->addStretch(1);
        column->addWidget(empty);
        column->addStretch(2);
    } else {
        auto* list = new MasonryList(m_scroll);
        list->setObjectName(QStringLiteral("tagNotes.list"));
        m_list = list;
        QPointer<TaggedNotesScreen> self(this);
        // songs is captured by value, so an index refers to the same list that gave the count,
        // even after the notes change. A song whose album is not found is labelled "Singles" too.
        list->setCards(int(songs.size()), 1, [self, songs](int index) -> QWidget* {
            const auto note = songs[index];
            const auto folder = self->m_scope.notes().folderById(note->folderId);
            return makeNoteCard(self, self->m_scope, note, false,
                folder ? folder->name : QStringLiteral("Singles"));
        });
        column->addWidget(list);
        column->addStretch(1);
    }
    // Comes last, once the column holds its widgets, for both the empty and the filled case.
    content.install();
}

void TaggedNotesScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), uiColours().surface);
}
