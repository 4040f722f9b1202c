/*
 * Asks which kind of setlist PDF to make by showing two cards in a bottom sheet. A tapped card
 * closes the route with its mode as an int, and the waiting coroutine turns that int back into the
 * enum.
 */
#include "features/setlist/screens/pdf_mode_sheet.h"

#include "kit/ui/bottom_sheet.h"
#include "kit/ui/card.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The name serves twice: as the card's object name and, with ".line" added, as that of its
// description.
Card* choice(const QString& name, const QString& icon, const QString& title, const QString& line, int value)
{
    auto* card = new Card;
    card->setObjectName(name);
    card->setClickable(true);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    row->addWidget(new IconLabel(icon, 26, &ColorScheme::primary), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    auto* t = new TextLabel(title, &TypeScale::titleSmall);
    t->setWeight(700);
    column->addWidget(t);
    auto* l = new TextLabel(line, &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    l->setObjectName(name + QStringLiteral(".line"));
    l->setWordWrap(true);
    column->addWidget(l);
    row->addLayout(column, 1);
    // The value is captured by copy because the click comes long after this function has returned;
    // the card is both sender and context, so the connection ends with it.
    QObject::connect(card, &Card::clicked, card, [card, value]() { closeRouteOf(card, value); });
    return card;
}

} // namespace

QCoro::Task<std::optional<SetlistPdfMode>> choosePdfMode(QWidget* context, int songbookPages)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(8);
    column->addWidget(choice(QStringLiteral("songbook.runningOrder"), QStringLiteral("receipt_long"),
        QStringLiteral("Running order"), QStringLiteral("One sheet — the order, keys and cues. For the monitor."),
        int(SetlistPdfMode::runningOrder)));
    column->addWidget(choice(QStringLiteral("songbook.songbook"), QStringLiteral("menu_book"), QStringLiteral("Songbook"),
        QStringLiteral("The order, then every song on its own page with lyrics & chords — %1 pages, ready to print.")
            .arg(songbookPages),
        int(SetlistPdfMode::songbook)));
    QCoro::Task<QVariant> shown = showBottomSheet(context, content,
        BottomSheetOptions{.showDragHandle = true, .name = QStringLiteral("songbook")});
    const QVariant answer = co_await std::move(shown);
    // A sheet closed without a choice yields an invalid QVariant. It has to be caught before
    // toInt(), which would turn it into 0 and pass for a mode.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return static_cast<SetlistPdfMode>(answer.toInt());
}
