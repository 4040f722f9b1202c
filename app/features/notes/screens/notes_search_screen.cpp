/*
 * Searches the songs as the user types and shows the matches as tiles that open the editor. A
 * change of the text or of the notes queues a rebuild, which reads the field afresh and replaces
 * the scroller's widget with a prompt, a "no matches" panel or the list of tiles. Tiles are made
 * by a callback given to the list, so that callback owns copies of the results and the query and
 * reaches the screen through a QPointer.
 */
#include "features/notes/screens/notes_search_screen.h"

#include "features/notes/notes_controller.h"
#include "features/notes/screens/highlight_label.h"
#include "features/notes/screens/masonry_list.h"
#include "features/notes/screens/photo.h"
#include "features/notes/screens/search_match.h"
#include "features/notes/screens/song_actions.h"
#include "features/notes/screens/songs_scope.h"
#include "features/notes/screens/songs_texts.h"
#include "features/notes/screens/songs_widgets.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/icon_button.h"
#include "kit/ui/card.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One stretch above and two below put the panel's text in the upper part of the page: of 300 spare
// pixels, 100 go above and 200 below.
QWidget* centered(const QString& glyph, const QString& title, const QString& message)
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("centered"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(new IconLabel(glyph, 52, &ColorScheme::onSurfaceVariant), 0, Qt::AlignHCenter);
    auto* t = new TextLabel(title, &TypeScale::titleMedium);
    t->setObjectName(QStringLiteral("centered.title"));
    t->setWeight(600);
    t->setAlignment(Qt::AlignHCenter);
    column->addWidget(t);
    auto* m = new TextLabel(message, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    m->setObjectName(QStringLiteral("centered.message"));
    m->setAlignment(Qt::AlignHCenter);
    m->setWordWrap(true);
    column->addWidget(m);
    column->addStretch(2);
    return panel;
}

QWidget* resultTile(SongsScope& scope, QWidget* page, const std::shared_ptr<Note>& note, const QString& albumLabel,
    const QString& query)
{
    const Note& n = *note;
    const ColorScheme& c = uiColours();
    // The song's own colour wins. Without one, the theme's secondary colour marks a song with
    // attachments and primary one without; the default icon below splits the same way. The colour
    // is used for both the badge and the match label, so the two agree.
    const QColor colour = n.appearance.color() ? QColor::fromRgba(*n.appearance.color())
                          : n.attachments.isEmpty() ? c.primary
                                                    : c.secondary;
    auto* card = new Card;
    card->setObjectName(QStringLiteral("resultTile.") + n.id);
    card->setClickable(true);
    card->setColourRole(&ColorScheme::surfaceContainerLow);
    card->setCornerRadii(CornerRadii::all(12));
    QPointer<QWidget> guard(page);
    // Captures the shared pointer and not the reference n, which would be left dangling if the
    // tile outlived the last owner of the song. The card is the connection's context, so the
    // connection ends with it.
    QObject::connect(card, &Card::clicked, card, [guard, &scope, note] {
        if (guard)
            openSongEditor(guard, scope.routes(), note);
    });
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto* badge = new NoteBadge(44, 12, NoteBadge::Form::tint);
    badge->set(colour,
        n.appearance.icon().value_or(n.attachments.isEmpty() ? QStringLiteral("lyrics") : QStringLiteral("graphic_eq")),
        loadPhoto(scope.imageStorage(), n.appearance, QSize(44, 44)));
    row->addWidget(badge, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    TextStyle titleStyle = uiTheme().text.titleSmall;
    titleStyle.weight = 700;
    auto* title = new HighlightLabel(highlight(displayTitle(n), query, false), titleStyle.font(), 1);
    title->setObjectName(QStringLiteral("resultTile.title"));
    title->setColourRole(&ColorScheme::onSurface);
    column->addWidget(title);
    // Picks the one text that explains the hit; its label becomes the coloured lead in front, and
    // the same query marks the matching part in the text. The album's label is passed in because a
    // song can match by its album alone.
    const BestMatch match = bestMatch(n, albumLabel, query);
    auto* why = new HighlightLabel(highlight(match.text, query, true), uiTheme().text.bodySmall.font(), 2);
    why->setObjectName(QStringLiteral("resultTile.match"));
    TextStyle leadStyle = uiTheme().text.labelSmall;
    leadStyle.size = 11;
    leadStyle.weight = 800;
    why->setLead(match.label + QStringLiteral("  "), colour, leadStyle.font());
    column->addWidget(why);
    auto* albumRow = new QHBoxLayout;
    albumRow->setSpacing(4);
    albumRow->addWidget(new IconLabel(QStringLiteral("album"), 14, &ColorScheme::onSurfaceVariant));
    albumRow->addWidget(elidedText(albumLabel, uiTheme().text.bodySmall, &ColorScheme::onSurfaceVariant, 1,
        QStringLiteral("resultTile.album")), 1);
    column->addLayout(albumRow);
    row->addLayout(column, 1);
    return card;
}

} // namespace

NotesSearchScreen::NotesSearchScreen(SongsScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("songSearch"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 12, 8);
    auto* back = new IconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"));
    back->setObjectName(QStringLiteral("songSearch.back"));
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (auto* navigator = Navigator::of(this))
            navigator->maybePop();
    });
    row->addWidget(back);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("songSearch.field"));
    m_field->setPlaceholderText(QStringLiteral("Search songs, lyrics, notes, albums…"));
    m_field->setFrame(false);
    m_field->setFont(uiTheme().text.bodyLarge.font());
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    row->addWidget(m_field, 1);
    auto* clear = new IconButton(QStringLiteral("close"), QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("songSearch.clear"));
    clear->setVisible(false);
    // Clearing the field raises textChanged, and that handler hides this button and queues the
    // rebuild, so nothing more is needed here.
    connect(clear, &QAbstractButton::clicked, this, [this] { m_field->clear(); });
    m_clear = clear;
    row->addWidget(clear);
    layout->addWidget(bar);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fillWithSurface(m_scroll->viewport());
    layout->addWidget(m_scroll, 1);
    // Connected after m_clear is set, because the handler uses it.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        scheduleRebuild();
    });
    connect(&scope.notes(), &NotesController::changed, this, &NotesSearchScreen::scheduleRebuild);
    // The field is still empty here, so the first build shows the prompt.
    rebuild();
}

// Runs each time the page is shown, so the cursor is back in the field after returning from a page
// that covered and hid this one.
void NotesSearchScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_field->setFocus();
}

// Keystrokes that arrive before the timer fires share one search. Nothing is passed along:
// rebuild() reads the field when it runs, so it works with the latest text.
void NotesSearchScreen::scheduleRebuild()
{
    if (m_queued)
        return;
    m_queued = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

// Each path ends in setWidget(), which deletes the widget shown before, so no pointer to old
// content may be kept. The query is trimmed: a field holding only spaces shows the prompt, yet the
// clear button stays visible because it goes by the untrimmed text.
void NotesSearchScreen::rebuild()
{
    m_queued = false;
    NotesController& notes = m_scope.notes();
    const QString query = m_field->text().trimmed();
    if (query.isEmpty()) {
        m_scroll->setWidget(centered(QStringLiteral("search"), QStringLiteral("Search your songs"),
            QStringLiteral("Find any song by its title, concepts, lyrics — or the album it’s on.")));
        return;
    }
    const RecordList<Note> results = notes.searchNotes(query);
    if (results.isEmpty()) {
        m_scroll->setWidget(centered(QStringLiteral("search_off"), QStringLiteral("No matches"),
            QStringLiteral("Try one word from the title, or a line from the lyrics.")));
        return;
    }
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("songSearch.results"));
    fillWithSurface(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 12, 20, 24);
    auto* list = new MasonryList(m_scroll);
    QPointer<NotesSearchScreen> self(this);
    // The list calls this with an index into results, so the lambda keeps its own copy: the
    // controller's notes may change before the next rebuild, and the indices must still fit the
    // count given here.
    list->setCards(int(results.size()), 1, [self, results, query](int index) -> QWidget* {
        const auto& note = results[index];
        // A song whose folder isn't found, whether it has no album or the id matches none, is
        // labelled "Singles".
        const auto folder = self->m_scope.notes().folderById(note->folderId);
        return resultTile(self->m_scope, self, note, folder ? folder->name : QStringLiteral("Singles"), query);
    });
    column->addWidget(list);
    column->addStretch(1);
    // Set only after the layout is filled, since QScrollArea expects the widget to have its layout
    // by then.
    m_scroll->setWidget(content);
}

void NotesSearchScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), uiColours().surface);
}
