/*
 * Supplies the shared pieces of a song card: the clickable frame with its row, the title line and
 * the menu button. The caller frames the card first, then fills the returned row from left to
 * right and connects the button itself.
 */
#include "features/notes/screens/song_card_frame.h"

#include "kit/furniture/elided_label.h"
#include "kit/furniture/icon_button.h"
#include "kit/ui/card.h"
#include "kit/ui/icon_label.h"
#include "features/notes/screens/songs_texts.h"
#include "features/notes/screens/songs_widgets.h"
#include "models/note.h"

#include <QHBoxLayout>

// Call once for a card, as a widget takes a single layout.
QHBoxLayout* frameSongCard(Card* card, const QString& kind, const QString& id, const std::function<void()>& onTap)
{
    card->setObjectName(kind + QLatin1Char('.') + id);
    card->setCornerRadii(CornerRadii::all(20));
    card->setColourRole(&ColorScheme::surfaceContainerLow);
    card->setClickable(true);
    // The callback is captured by reference, so the caller's object must live as long as the card;
    // a temporary would dangle.
    QObject::connect(card, &Card::clicked, card, [&onTap] {
        if (onTap)
            onTap();
    });
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 6, 14);
    row->setSpacing(12);
    return row;
}

QHBoxLayout* songTitleRow(const Note& note, const QString& kind)
{
    // Made without a parent; the caller must add it to a layout, which then owns it.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(4);
    if (note.pinned)
        titleRow->addWidget(new IconLabel(QStringLiteral("push_pin"), 14, &ColorScheme::primary));
    TextStyle titleStyle = uiTheme().text.titleSmall;
    titleStyle.weight = 700;
    titleRow->addWidget(elidedText(displayTitle(note), titleStyle, &ColorScheme::onSurface, 1, kind + QStringLiteral(".title")), 1);
    return titleRow;
}

IconButton* addSongMenuButton(QHBoxLayout* row, const QString& kind, const QString& id)
{
    auto* more = new IconButton(QStringLiteral("more_vert"), QStringLiteral("More"));
    more->setObjectName(QStringLiteral("%1.%2.menu").arg(kind, id));
    row->addWidget(more, 0, Qt::AlignTop);
    return more;
}
