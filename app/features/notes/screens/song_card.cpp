/*
 * Builds a song's card once, from the note and the parts handed in, and forwards gestures to the
 * callbacks among those parts. The card does not watch the note, so later changes to the title or
 * status need a new card. The menu button and a right-click both lead to one coroutine, which
 * waits for a choice and then runs the matching callback if it is set.
 */
#include "features/notes/screens/song_card.h"

#include "core/async.h"
#include "features/notes/screens/photo.h"
#include "features/notes/screens/song_card_frame.h"
#include "features/notes/screens/songs_texts.h"
#include "features/notes/screens/songs_widgets.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/press_and_hold.h"
#include "kit/ui/status_pill.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// An icon chosen by the user wins; otherwise the glyph tells whether the note has attachments.
QString noteGlyph(const Note& note)
{
    if (const auto glyph = note.appearance.icon())
        return *glyph;
    return note.attachments.isEmpty() ? QStringLiteral("lyrics") : QStringLiteral("graphic_eq");
}

// The card is held weakly because it may be deleted while the menu is open. Both wordings of the
// first item share the id "finish", since the callback is a toggle in either direction.
QCoro::Task<> runMenu(QPointer<SongCard> card, QWidget* anchor, bool finished)
{
    QList<PopupMenuItem> items{
        finished ? PopupMenuItem{QStringLiteral("finish"), QStringLiteral("Mark as in progress"), QStringLiteral("replay")}
                 : PopupMenuItem{QStringLiteral("finish"), QStringLiteral("Mark as finished"), QStringLiteral("done")},
        {QStringLiteral("studio"), QStringLiteral("Record a demo"), QStringLiteral("graphic_eq")},
        {QStringLiteral("delete"), QStringLiteral("Delete"), QStringLiteral("delete")},
    };
    const std::optional<QString> chosen = co_await showPopupMenu(anchor, items);
    // Must come before the parts are read, as they live inside the card.
    if (!card || !chosen)
        co_return;
    const SongCardParts& parts = card->parts();
    if (*chosen == QLatin1String("finish") && parts.onToggleFinished)
        parts.onToggleFinished();
    else if (*chosen == QLatin1String("studio") && parts.onStudio)
        parts.onStudio();
    else if (*chosen == QLatin1String("delete") && parts.onDelete)
        parts.onDelete();
}

} // namespace

SongCard::SongCard(std::shared_ptr<Note> note, const ImageStorage& images, SongCardParts parts, QWidget* parent)
    : Card(parent), m_note(std::move(note)), m_parts(std::move(parts))
{
    // The constructor's note and parts have been moved from, so everything below reads the
    // members.
    const Note& n = *m_note;
    const QString kind = QStringLiteral("songCard");
    // The frame keeps a reference to this callback, so it must be the member, which lives as long
    // as the card, and not the parameter.
    QHBoxLayout* row = frameSongCard(this, kind, n.id, m_parts.onTap);
    // The callback is tested when the hold happens, so a card without one simply ignores it.
    new PressAndHold(this, [this] {
        if (m_parts.onLongPress)
            m_parts.onLongPress();
    });

    m_badge = new NoteBadge(44, 12, NoteBadge::Form::gradient);
    m_badge->setObjectName(QStringLiteral("songCard.badge"));
    // The photo is decoded at the badge's own size of 44. The glyph is passed as well, for when
    // the photo comes back null.
    m_badge->set(noteColour(n.appearance.color(), uiColours().primary, true), noteGlyph(n),
        loadPhoto(images, n.appearance, QSize(44, 44)), m_parts.selected);
    row->addWidget(m_badge, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addLayout(songTitleRow(n, kind));

    // A blank query adds no quote row, and neither does a query for which the note has no snippet.
    if (!m_parts.query.trimmed().isEmpty()) {
        const QString snippet = n.matchSnippet(m_parts.query.trimmed());
        if (!snippet.isEmpty()) {
            auto* quoteRow = new QHBoxLayout;
            quoteRow->setSpacing(4);
            quoteRow->addWidget(new IconLabel(QStringLiteral("format_quote"), 14, &ColorScheme::onSurfaceVariant), 0, Qt::AlignTop);
            auto* text = elidedText(snippet, uiTheme().text.bodySmall, &ColorScheme::onSurfaceVariant, 2,
                QStringLiteral("songCard.snippet"));
            // Starts from the font the label already has, so its size and weight stay and only the
            // slant changes.
            QFont italic = text->font();
            italic.setItalic(true);
            text->setFont(italic);
            quoteRow->addWidget(text, 1);
            column->addLayout(quoteRow);
        }
    }

    auto* statusBox = new QWidget;
    auto* status = new WrapLayout(8, statusBox);
    status->setContentsMargins(0, 0, 0, 0);
    auto* pill = new StatusPill(n.finished);
    pill->setObjectName(QStringLiteral("songCard.status"));
    status->addWidget(pill);
    for (const StepDot& dot : stepDots(n, m_parts.hasDemo, m_parts.onGig)) {
        auto* widget = new StepDotWidget(dot.label, dot.done);
        widget->setObjectName(QStringLiteral("songCard.step.") + dot.label);
        status->addWidget(widget);
    }
    column->addWidget(statusBox);
    column->addWidget(elidedText(songCardMeta(n, m_parts.albumName), uiTheme().text.bodySmall,
        &ColorScheme::onSurfaceVariant, 1, QStringLiteral("songCard.meta")));
    // The column takes the spare width, which pushes the menu button added next to the right edge.
    row->addLayout(column, 1);

    m_more = addSongMenuButton(row, kind, n.id);
    connect(m_more, &QAbstractButton::clicked, this, &SongCard::openMenu);
}

// The finished state is read at each opening, so the first item fits the note as it is now.
void SongCard::openMenu() { fireAndForget(runMenu(QPointer<SongCard>(this), m_more, m_note->finished)); }

void SongCard::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepting keeps the right-click from going on to the parent widget.
    event->accept();
    openMenu();
}

void SongCard::paintEvent(QPaintEvent* event)
{
    // The card's own painting comes first, or it would cover the outline.
    Card::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = m_parts.selected ? 2 : 1;
    const QColor colour = m_parts.selected ? uiColours().primary : withOpacity(uiColours().outlineVariant, 0.4);
    p.setPen(QPen(colour, w));
    p.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so the rectangle shrinks by half the width: 1 when
    // selected, 0.5 otherwise. This keeps the outline inside the widget.
    const double in = w / 2;
    p.drawRoundedRect(QRectF(rect()).adjusted(in, in, -in, -in), 20, 20);
}
