/*
 * Runs the styling of one space card as a single coroutine: with the classic pack it gathers the
 * space's present colour, icon and photo, shows the sheet and turns its answer into one
 * ThemeController write. Icons take another path, a callback that starts the write while the sheet
 * is still up. The page may be destroyed during a wait, so it is held in a QPointer and tested
 * before new work starts.
 */
#include "kit/furniture/accent_picker.h"

#include "data/image_storage.h"
#include "kit/furniture/accent_picker_sheet.h"
#include "kit/furniture/page_scope.h"
#include "kit/theme/qt_colour.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/route.h"
#include "platform/file_selection.h"

#include <QPointer>

#include <memory>

namespace {

// The dialog shown instead of the picker while a pack other than the classic one is active.
QCoro::Task<> offerClassic(QWidget* context, ThemeController& theme)
{
    const QString name = theme.pack().name;
    auto* dialog = new AlertDialog(QStringLiteral("packDialog"));
    dialog->setIconName(QStringLiteral("palette"));
    dialog->setTitle(QStringLiteral("Colours come with your theme"));
    dialog->setMessage(QStringLiteral("Accent and space colours are part of the ") + name
        + QStringLiteral(" theme. Switch back to the classic Melvarra look to pick your own."));
    dialog->addAction(QStringLiteral("Keep ") + name, ButtonKind::text, false, QStringLiteral("packDialog.keep"));
    dialog->addAction(QStringLiteral("Use classic"), ButtonKind::filled, true, QStringLiteral("packDialog.useClassic"));
    QPointer<QWidget> page(context);
    QCoro::Task<QVariant> shown = showDialog(context, dialog, true, QStringLiteral("packDialog"));
    const QVariant answer = co_await std::move(shown);
    // An invalid QVariant converts to false, so a dialog closed without an answer counts as
    // keeping the pack.
    if (!answer.toBool() || !isStillShown(page))
        co_return;
    co_await theme.setPack(QString::fromLatin1(classicPackId));
}

// page and spaceId are copied into the coroutine's frame and survive its waits; scope is a
// reference and has to outlive the task.
QCoro::Task<> importPhoto(QPointer<QWidget> page, const PageScope& scope, QString spaceId)
{
    std::shared_ptr<FileSelection> files = scope.fileSelection();
    FileTypeGroup images{QStringLiteral("Images"),
        {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
            QStringLiteral("bmp")}};
    QCoro::Task<QStringList> dialog = files->openFiles(std::move(images), false);
    const QStringList chosen = co_await std::move(dialog);
    if (chosen.isEmpty() || !isStillShown(page))
        co_return;
    QCoro::Task<QString> import = scope.imageStorage().importImage(chosen.front());
    const QString fileName = co_await std::move(import);
    // The picture is in the images folder by now: it is stored even if the page has closed.
    co_await scope.themeController().setSpaceImage(spaceId, fileName);
}

} // namespace

QCoro::Task<> showAccentPicker(QWidget* context, const PageScope& scope, QString spaceId, QString title)
{
    ThemeController& theme = scope.themeController();
    if (!theme.pack().isClassic()) {
        co_await offerClassic(context, theme);
        co_return;
    }

    AccentPickerSheet::Current current;
    if (const std::optional<QColor> colour = theme.spaceCustom(spaceId))
        current.colour = toArgb(*colour);
    current.iconKey = theme.spaceIconKey(spaceId);
    current.hasPhoto = theme.spaceImage(spaceId).has_value();

    // An icon is stored as soon as it is tapped; the write is awaited once the sheet is closed.
    auto iconWrite = std::make_shared<std::optional<QCoro::Task<>>>();
    // The sheet's callback fills this slot and the coroutine reads it after the sheet is done, so
    // both share its ownership.
    auto onIcon = [iconWrite, &theme, spaceId](std::optional<QString> key) {
        iconWrite->emplace(theme.setSpaceIcon(spaceId, std::move(key)));
    };
    QPointer<QWidget> page(context);
    auto* sheet = new AccentPickerSheet(title, spaceId, current, std::move(onIcon));
    BottomSheetOptions options;
    options.showDragHandle = true;
    options.fullHeight = true;
    options.name = QStringLiteral("accentPicker");
    QCoro::Task<QVariant> shown = showBottomSheet(context, sheet, std::move(options));
    const QVariant answer = co_await std::move(shown);
    // This comes before the answer is examined because an icon tap closes the sheet with no value,
    // just like a dismissal; testing the answer first would return with the write unawaited.
    if (*iconWrite) {
        co_await std::move(**iconWrite);
        co_return;
    }
    if (!answer.isValid() || !isStillShown(page))
        co_return;

    // A swatch's value has its alpha bits set and stays positive in 64 bits (0xFF38528A is
    // 4281881226), so it can't collide with the answers 0, -1 and -2.
    const qint64 value = answer.toLongLong();
    if (value == accentanswer::choosePhoto)
        co_await importPhoto(page, scope, spaceId);
    else if (value == accentanswer::removePhoto)
        co_await theme.setSpaceImage(spaceId, std::nullopt);
    else if (value == accentanswer::automatic)
        co_await theme.setSpaceColor(spaceId, std::nullopt);
    else
        co_await theme.setSpaceColor(spaceId, toQColor(Argb(value)));
}
