/*
 * Builds the album chooser and turns the tapped row into a MoveResult. pickFolder lays out the
 * sheet and suspends in showBottomSheet; a tapped row closes the sheet's route with its own id
 * string, and the coroutine resumes with that string as its answer. Since an answer is one plain
 * string, Singles travels as kUnfiledId and becomes an absent folder id again at the end.
 */
#include "features/notes/screens/folder_picker_sheet.h"

#include "features/notes/screens/songs_texts.h"
#include "features/notes/screens/songs_widgets.h"
#include "kit/furniture/elided_label.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/card.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QWidget* row(QWidget* sheet, const QString& name, const QString& glyph, const QString& label, const QString& value,
    bool current)
{
    auto* card = new Card;
    card->setObjectName(name);
    card->setClickable(true);
    card->setColourRole(&ColorScheme::surfaceContainerLow);
    card->setCornerRadii(CornerRadii::all(14));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(14);
    layout->addWidget(new IconLabel(glyph, 22, &ColorScheme::onSurfaceVariant));
    // Stretch 1 gives the label the spare width, which pushes the check mark to the end edge.
    layout->addWidget(elidedText(label, uiTheme().text.bodyLarge, &ColorScheme::onSurface, 1), 1);
    if (current)
        layout->addWidget(new IconLabel(QStringLiteral("check"), 22, &ColorScheme::primary));
    QObject::connect(card, &Card::clicked, sheet, [sheet, value] { closeRouteOf(sheet, value); });
    return card;
}

} // namespace

QCoro::Task<std::optional<MoveResult>> pickFolder(QWidget* context, RecordList<Folder> folders,
    std::optional<QString> current, bool markCurrent)
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("folderPicker"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(16, 4, 16, 20);
    column->setSpacing(6);
    if (markCurrent) {
        auto* heading = new TextLabel(QStringLiteral("Move to"), &TypeScale::titleMedium);
        heading->setWeight(800);
        heading->setContentsMargins(4, 0, 0, 6);
        column->addWidget(heading);
    }
    column->addWidget(row(sheet, QStringLiteral("folderPicker.singles"),
        markCurrent ? QStringLiteral("music_note") : QStringLiteral("label_off"), QStringLiteral("Singles (no album)"),
        kUnfiledId, markCurrent && !current));
    // An empty current equals no folder id, so a song in Singles ticks the row above and none of
    // these.
    for (const auto& folder : folders)
        column->addWidget(row(sheet, QStringLiteral("folderPicker.") + folder->id, QStringLiteral("album"), folder->name,
            folder->id, markCurrent && current == folder->id));
    const QVariant answer = co_await showBottomSheet(context, sheet,
        {.showDragHandle = true, .fullHeight = false, .dismissible = true, .name = QStringLiteral("folderPicker")});
    // A dismissed sheet answers with an invalid variant. Keep this apart from picking Singles,
    // which returns a MoveResult that is present but holds no folderId.
    if (!answer.isValid())
        co_return std::nullopt;
    const QString id = answer.toString();
    co_return MoveResult{id == kUnfiledId ? std::nullopt : std::optional<QString>(id)};
}
