/*
 * Builds a bottom sheet of tappable cards, one for an empty start and one for each given setlist,
 * and turns the tapped card into the coroutine's result. Each card holds its answer as a string
 * and gives it back by closing the route it sits in. The coroutine waits for that route to end and
 * reads the answer from a QVariant.
 */
#include "features/setlist/screens/template_choice_sheet.h"

#include "features/setlist/screens/gig_look.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/card.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The click comes after this call has returned, so the handler keeps its own copy of value. The
// card is also the connection's context object, which ends the connection together with the card.
Card* entry(const QString& name, const QString& icon, const QString& title, const QString& subtitle, const QString& value)
{
    auto* card = new Card;
    card->setObjectName(name);
    card->setClickable(true);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(14);
    row->addWidget(new IconLabel(icon, 24, &ColorScheme::primary));
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* t = new TextLabel(title, &TypeScale::titleSmall);
    t->setWeight(700);
    column->addWidget(t);
    column->addWidget(new TextLabel(subtitle, &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant));
    row->addLayout(column, 1);
    QObject::connect(card, &Card::clicked, card, [card, value]() { closeRouteOf(card, value); });
    return card;
}

} // namespace

QCoro::Task<std::optional<QString>> chooseTemplate(QWidget* context, RecordList<Setlist> templates)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(8);
    auto* title = new TextLabel(QStringLiteral("Start the running order…"), &TypeScale::titleLarge);
    title->setObjectName(QStringLiteral("templateSheet.title"));
    title->setWeight(800);
    column->addWidget(title);
    column->addWidget(entry(QStringLiteral("templateSheet.empty"), QStringLiteral("playlist_add"), QStringLiteral("Empty"),
        QStringLiteral("Pick songs one by one"), QString(QLatin1String(""))));
    for (const auto& t : templates) {
        const QString name = t->name.trimmed().isEmpty() ? QStringLiteral("Untitled setlist") : t->name;
        column->addWidget(entry(QStringLiteral("templateSheet.") + t->id, QStringLiteral("queue_music"), name,
            songCountText(t->songCount()), t->id));
    }
    QCoro::Task<QVariant> shown = showBottomSheet(context, content,
        BottomSheetOptions{.showDragHandle = true, .name = QStringLiteral("templateSheet")});
    const QVariant answer = co_await std::move(shown);
    // Validity is tested before the conversion: toString() on an invalid QVariant gives an empty
    // string, so a dismissal would pass for an answer.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}
