/*
 * Builds the card of one song and runs its menu. The constructor reads the note once and lays out
 * the badge, a column of title, snippet, details and tags, and the menu button. The button and the
 * context-menu event both lead to openMenu, which waits for a choice and passes it to a callback
 * in m_parts. The card doesn't change the note itself; that is left to the callbacks.
 */
#include "features/notes/screens/note_card.h"

#include "core/async.h"
#include "features/notes/screens/photo.h"
#include "features/notes/screens/song_card_frame.h"
#include "features/notes/screens/songs_texts.h"
#include "features/notes/screens/songs_widgets.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/formatting.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/popup_menu.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// An empty glyph leaves the icon out, as for the time. The text is capped at 220 px, so a long
// album name is shortened, while the accessible name keeps it whole.
QWidget* metaChip(const QString& name, const QString& glyph, const QString& label)
{
    auto* chip = new QWidget;
    chip->setObjectName(name);
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    if (!glyph.isEmpty())
        row->addWidget(new IconLabel(glyph, 15, &ColorScheme::onSurfaceVariant));
    auto* text = elidedText(label, uiTheme().text.bodySmall, &ColorScheme::onSurfaceVariant, 1, name + QStringLiteral(".text"));
    text->setMaximumWidth(220);
    row->addWidget(text);
    chip->setAccessibleName(label);
    return chip;
}

// A tag drawn on a rounded background, at most 160 px wide by its size hint. The full tag stays
// available as the accessible name even when the drawn text is shortened.
class TagPill final : public QWidget
{
public:
    explicit TagPill(const QString& tag) : m_tag(tag)
    {
        setObjectName(QStringLiteral("noteCard.tag"));
        setAccessibleName(tag);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        followTheme(this, [this] { update(); });
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font11());
        // A tag 40 px wide asks for 60, and painting then allows 60 - 14 = 46 for the text, so it
        // fits. One of 200 px is held to 160 and shortened to 146.
        return QSize(std::min(160, fm.horizontalAdvance(m_tag) + 20), fm.height() + 6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& c = uiColours();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.secondaryContainer);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setFont(font11());
        p.setPen(c.onSecondaryContainer);
        const QString shown = QFontMetrics(font11()).elidedText(m_tag, Qt::ElideRight, width() - 14);
        p.drawText(rect().adjusted(7, 0, -5, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }

private:
    // Made from the current theme on each call, so a repaint after a theme change uses the new
    // text style.
    static QFont font11()
    {
        TextStyle style = uiTheme().text.labelSmall;
        style.size = 11;
        return style.font();
    }
    QString m_tag;
};

} // namespace

// The note is dereferenced straight away, so it must not be null. It is read through m_note
// because the parameter has already been moved from.
NoteCard::NoteCard(std::shared_ptr<Note> note, const ImageStorage& images, NoteCardParts parts, QWidget* parent)
    : Card(parent), m_note(std::move(note)), m_parts(std::move(parts))
{
    const Note& n = *m_note;
    const QString kind = QStringLiteral("noteCard");
    QHBoxLayout* row = frameSongCard(this, kind, n.id, m_parts.onTap);
    // Colour and icon chosen for the song win. Without them a song with no recordings gets the
    // primary colour and "lyrics", and one with recordings the secondary colour and "graphic_eq".
    const QColor fallback = n.attachments.isEmpty() ? uiColours().primary : uiColours().secondary;
    auto* badge = new NoteBadge(46, 14, NoteBadge::Form::gradient);
    badge->setObjectName(QStringLiteral("noteCard.badge"));
    badge->set(noteColour(n.appearance.color(), fallback, true),
        n.appearance.icon().value_or(n.attachments.isEmpty() ? QStringLiteral("lyrics") : QStringLiteral("graphic_eq")),
        loadPhoto(images, n.appearance, QSize(46, 46)));
    row->addWidget(badge, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    column->addLayout(songTitleRow(n, kind));
    const QString snippet = noteCardSnippet(n);
    // Line breaks become spaces, so a snippet of short lyric lines fills its two lines instead of
    // ending after two breaks.
    if (!snippet.isEmpty())
        column->addWidget(elidedText(QString(snippet).replace(QLatin1Char('\n'), QLatin1Char(' ')),
            uiTheme().text.bodySmall, &ColorScheme::onSurfaceVariant, 2, QStringLiteral("noteCard.snippet")));

    auto* metaBox = new QWidget;
    auto* meta = new WrapLayout(10, metaBox);
    meta->setContentsMargins(0, 0, 0, 0);
    // The time is shown on every card and the other chips just when they have something to say:
    // two recordings and blank lyrics give the time and "2" beside the microphone, but no
    // "Lyrics".
    meta->addWidget(metaChip(QStringLiteral("noteCard.meta.time"), {}, formatTimestamp(n.updatedAt)));
    if (!n.attachments.isEmpty())
        meta->addWidget(metaChip(QStringLiteral("noteCard.meta.recordings"), QStringLiteral("mic"),
            QString::number(n.attachments.size())));
    if (!n.lyrics.trimmed().isEmpty())
        meta->addWidget(metaChip(QStringLiteral("noteCard.meta.lyrics"), QStringLiteral("lyrics"), QStringLiteral("Lyrics")));
    // A missing key and an empty one both leave the chip out.
    if (n.key && !n.key->isEmpty())
        meta->addWidget(metaChip(QStringLiteral("noteCard.meta.key"), QStringLiteral("music_note"), *n.key));
    // The label comes from the caller; the card doesn't look up the note's album.
    if (m_parts.albumLabel)
        meta->addWidget(metaChip(QStringLiteral("noteCard.meta.album"), QStringLiteral("album"), *m_parts.albumLabel));
    column->addWidget(metaBox);

    if (!n.tags.isEmpty()) {
        auto* tagBox = new QWidget;
        auto* tags = new WrapLayout(6, tagBox);
        tags->setContentsMargins(0, 0, 0, 0);
        // A song with six tags shows the first four, with no sign of the other two.
        for (const QString& tag : n.tags.mid(0, 4))
            tags->addWidget(new TagPill(tag));
        column->addWidget(tagBox);
    }
    row->addLayout(column, 1);

    // Added after the column, whose stretch takes the spare width, so the button sits at the end
    // of the row.
    m_more = addSongMenuButton(row, kind, n.id);
    connect(m_more, &QAbstractButton::clicked, this, &NoteCard::openMenu);
}

// Has to list the same values in the same order as openMenu, including the condition on "move".
QStringList NoteCard::menuValues() const
{
    QStringList values{QStringLiteral("pin"), QStringLiteral("duplicate")};
    if (m_parts.onMove)
        values << QStringLiteral("move");
    values << QStringLiteral("delete");
    return values;
}

// The items are built at each opening, so the pin entry is worded after the note's present state.
// Both wordings carry the value "pin", which leaves it to onPin to decide the direction.
void NoteCard::openMenu()
{
    QList<PopupMenuItem> items{
        m_note->pinned ? PopupMenuItem{QStringLiteral("pin"), QStringLiteral("Unpin"), QStringLiteral("push_pin")}
                       : PopupMenuItem{QStringLiteral("pin"), QStringLiteral("Pin to top"), QStringLiteral("push_pin")},
        {QStringLiteral("duplicate"), QStringLiteral("Duplicate"), QStringLiteral("content_copy")},
    };
    // Without onMove the entry is left out. The other entries are listed even if their callback is
    // empty, and choosing one then does nothing.
    if (m_parts.onMove)
        items << PopupMenuItem{QStringLiteral("move"), QStringLiteral("Move to album"), QStringLiteral("drive_file_move")};
    items << PopupMenuItem{QStringLiteral("delete"), QStringLiteral("Delete"), QStringLiteral("delete")};
    // The lambda takes parameters instead of captures because the coroutine keeps its parameters
    // in its own frame, while captures would die with the temporary lambda at the first
    // suspension.
    fireAndForget([](QPointer<NoteCard> card, QWidget* anchor, QList<PopupMenuItem> items) -> QCoro::Task<> {
        const auto chosen = co_await showPopupMenu(anchor, items);
        // The card may be deleted while the menu is open, and a dismissed menu gives no choice;
        // both end here.
        if (!card || !chosen)
            co_return;
        // A copy, because a callback such as onDelete can lead to this card being deleted while it
        // runs, and the function being called must outlive that.
        const NoteCardParts parts = card->parts();
        if (*chosen == QLatin1String("pin") && parts.onPin)
            parts.onPin();
        else if (*chosen == QLatin1String("duplicate") && parts.onDuplicate)
            parts.onDuplicate();
        else if (*chosen == QLatin1String("move") && parts.onMove)
            parts.onMove();
        else if (*chosen == QLatin1String("delete") && parts.onDelete)
            parts.onDelete();
    }(QPointer<NoteCard>(this), m_more, items));
}

// Accepting the event keeps it from going on to the parent widget. The menu is anchored to the
// button here too, not to the pointer.
void NoteCard::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    openMenu();
}
