/*
 * Shows the dictation languages as a list in a bottom sheet and waits, as a coroutine, until the
 * sheet closes. Each row carries its own answer string; a tap closes the sheet's route with that
 * answer, which comes back through the awaited QVariant as the chosen id. A sheet closed without
 * an answer yields an invalid QVariant and so an empty optional.
 */
#include "features/lyrics/ui/editor/dictation_language_sheet.h"

#include "kit/ui/bottom_sheet.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QPointer>
#include <QVBoxLayout>

QCoro::Task<std::optional<QString>> chooseDictationLanguage(QWidget* context, QList<SpeechLanguage> languages,
                                                            QString currentId)
{
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(8, 0, 8, 16);
    col->setSpacing(0);
    auto* title = new TextLabel(QStringLiteral("Dictation language"), &TypeScale::titleMedium);
    title->setWeight(700);
    title->setContentsMargins(16, 0, 16, 8);
    col->addWidget(title);
    const auto option = [col, content](const QString& name, const QString& icon, const QString& label, bool chosen,
                                       const QString& answer) {
        auto* row = new ListTile(icon, label);
        row->setObjectName(name);
        row->setClickable(true);
        if (chosen)
            row->setTrailingWidget(new IconLabel(QStringLiteral("check"), 22, &ColorScheme::primary));
        // The handler copies the answer: the parameter is only a reference, and the click comes
        // after this lambda has returned.
        QObject::connect(row, &ListTile::clicked, content, [row, answer] { closeRouteOf(row, answer); });
        col->addWidget(row);
    };
    option(QStringLiteral("dictationSheet.default"), QStringLiteral("phone_android"), QStringLiteral("Device default"),
           currentId.isEmpty(), QString(QLatin1String("")));
    for (const SpeechLanguage& language : languages)
        option(QStringLiteral("dictationSheet.") + language.id, QStringLiteral("language"), language.name,
               language.id == currentId, language.id);
    col->addStretch(1);
    BottomSheetOptions options;
    options.showDragHandle = true;
    options.height = SheetHeight::fixed(420);
    options.name = QStringLiteral("dictationSheet");
    QCoro::Task<QVariant> showing = showBottomSheet(context, content, options);
    const QVariant answer = co_await std::move(showing);
    // A QVariant holding an empty QString is still valid, so choosing the device default passes
    // this test and returns an empty id rather than none.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}
