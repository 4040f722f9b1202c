/*
 * Opens the appearance editor in a bottom sheet and turns the route's textual answer into an
 * optional look. The save callback leaves the edited value in a shared slot, which the coroutine
 * reads once the sheet has closed.
 */
#include "features/notes/screens/pick_appearance.h"

#include "features/notes/screens/appearance_sheet.h"
#include "kit/ui/bottom_sheet.h"

#include <memory>

QCoro::Task<std::optional<Appearance>> pickAppearance(QWidget* context, const PageScope& scope, QString fallbackIcon,
    Appearance current)
{
    auto* sheet = new AppearanceSheet(scope, std::move(fallbackIcon), std::move(current));
    // The sheet's widget goes once its route leaves, so the look is taken when Save is pressed.
    auto edited = std::make_shared<std::optional<Appearance>>();
    sheet->setOnSave([edited](const Appearance& value) { *edited = value; });
    const QVariant answer = co_await showBottomSheet(context, sheet,
        {.showDragHandle = true, .fullHeight = true, .dismissible = true, .name = QStringLiteral("appearanceSheet")});
    // An invalid answer becomes an empty string, matches neither word and ends in nullopt.
    const QString choice = answer.toString();
    if (choice == QLatin1String("reset"))
        co_return Appearance::empty();
    if (choice == QLatin1String("save") && *edited)
        co_return **edited;
    co_return std::nullopt;
}
