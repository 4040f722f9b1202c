/*
 * Builds a bottom sheet with one length field, waits for it to close and turns the way it closed
 * into an answer. The buttons and the Return key close the sheet's route with a short word, and
 * the coroutine compares that word once it resumes. The typed text travels separately, in a string
 * shared with the field's change handler, because the widgets may be gone by then. The text is
 * handed back as typed, so reading it as a length is left to the caller.
 */
#include "features/setlist/screens/song_length_sheet.h"

#include "features/setlist/song_length.h"
#include "kit/theme/type_scale.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// These words are the route's result; the buttons send them and the end of askSongLength compares
// against them.
const QString kSave = QStringLiteral("save");
const QString kAuto = QStringLiteral("auto");

} // namespace

QCoro::Task<std::optional<SongLengthAnswer>> askSongLength(QWidget* context, std::optional<qint64> lengthSec,
    bool offerAuto)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(12);
    auto* title = new TextLabel(QStringLiteral("Song length"), &TypeScale::titleLarge);
    title->setObjectName(QStringLiteral("stageLength.title"));
    column->addWidget(title);
    auto* text = new TextLabel(QStringLiteral("The sheet scrolls to fit it — nudge +/- any time to take over."),
        &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* field = new TextField(QStringLiteral("stageLength.field"));
    field->setLabel(QStringLiteral("Length"));
    field->setHint(QStringLiteral("3:45"));
    // Without a known length the field starts empty and shows its hint.
    field->setText(lengthSec ? formatSongLength(*lengthSec) : QString());
    field->edit()->setInputMethodHints(Qt::ImhPreferNumbers);
    column->addWidget(field);
    auto* row = new QHBoxLayout;
    // This button is the one sender of kAuto, so a backToAuto answer needs offerAuto to be true.
    if (offerAuto) {
        auto* automatic = new Button(QStringLiteral("Back to auto"), ButtonKind::text);
        automatic->setObjectName(QStringLiteral("stageLength.auto"));
        QObject::connect(automatic, &QAbstractButton::clicked, content, [content] { closeRouteOf(content, kAuto); });
        row->addWidget(automatic);
    }
    row->addStretch();
    auto* cancel = new Button(QStringLiteral("Cancel"), ButtonKind::text);
    cancel->setObjectName(QStringLiteral("stageLength.cancel"));
    QObject::connect(cancel, &QAbstractButton::clicked, content, [content] { closeRouteOf(content); });
    row->addWidget(cancel);
    auto* save = new Button(QStringLiteral("Save"), ButtonKind::filled);
    save->setObjectName(QStringLiteral("stageLength.save"));
    QObject::connect(save, &QAbstractButton::clicked, content, [content] { closeRouteOf(content, kSave); });
    QObject::connect(field->edit(), &QLineEdit::returnPressed, content, [content] { closeRouteOf(content, kSave); });
    row->addWidget(save);
    column->addLayout(row);
    // The sheet is not shown yet at this point. A zero timer puts the focus request off until the
    // event loop runs again, after showBottomSheet has been called.
    QTimer::singleShot(0, field->edit(), [edit = QPointer<QLineEdit>(field->edit())] {
        if (edit)
            edit->setFocus();
    });

    // The answer is read from the field before the sheet's content goes away.
    auto typed = std::make_shared<QString>();
    // The prefilled text was set before this connection existed, so it is copied once by hand
    // below; otherwise saving an untouched field would return an empty string.
    QObject::connect(field->edit(), &QLineEdit::textChanged, content, [typed](const QString& t) { *typed = t; });
    *typed = field->text();

    BottomSheetOptions options;
    options.name = QStringLiteral("stageLength");
    QCoro::Task<QVariant> shown = showBottomSheet(context, content, options);
    const QVariant answer = co_await std::move(shown);
    if (answer.toString() == kSave)
        co_return SongLengthAnswer{SongLengthAnswer::Kind::save, *typed};
    if (answer.toString() == kAuto)
        co_return SongLengthAnswer{SongLengthAnswer::Kind::backToAuto, {}};
    // An answer that is neither word ends here, including an invalid QVariant, whose string is
    // empty.
    co_return std::nullopt;
}
