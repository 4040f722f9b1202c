/*
 * Builds a one-field modal dialog and waits for its answer in a coroutine. promptForText fills in
 * the tempo texts, makeTextPromptDialog turns them into widgets, and showDialog hands back the
 * value the dialog closed with. That value is a QVariant, where an invalid one stands for no
 * answer and a valid one carries the field's text.
 */
#include "core/ui/text_prompt.h"

#include "core/ui/dialogs.h"
#include "core/ui/navigator.h"
#include "core/ui/text_field.h"

#include <QLineEdit>

namespace {

// What the general prompt shows; promptForText fills it for the demo tempo.
struct TextPromptLook
{
    QString title;
    QString initial;
    QString confirmLabel;
    QString label;
    QString hint;
    QString note;
    QString iconName;
    Qt::InputMethodHints keyboard = Qt::ImhNone;
};

// The dialog: one focused field, "Cancel" and the confirm button; Enter confirms.
AlertDialog* makeTextPromptDialog(const TextPromptLook& look)
{
    auto* dialog = new AlertDialog(QStringLiteral("promptDialog"));
    dialog->setTitle(look.title);
    auto* field = new TextField(QStringLiteral("promptDialog"));
    field->setLabel(look.label);
    field->setHint(look.hint);
    field->setNote(look.note);
    field->setIconName(look.iconName);
    field->setText(look.initial);
    // Automatic capitals are turned off on top of whatever keyboard the look asks for.
    field->edit()->setInputMethodHints(look.keyboard | Qt::ImhNoAutoUppercase);
    dialog->setContent(field);
    dialog->setFocusProxy(field->edit());
    QLineEdit* edit = field->edit();
    // The empty QVariant is what promptForText later recognises as no answer.
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, QVariant(), QStringLiteral("promptDialog.cancel"));
    // Reads the field when called, not when the dialog is built; the confirm button and Enter
    // share it, so both give the same value.
    std::function<QVariant()> typed = [edit]() { return QVariant(edit->text()); };
    dialog->addAction(look.confirmLabel, ButtonKind::filled, typed, QStringLiteral("promptDialog.confirm"));
    QObject::connect(edit, &QLineEdit::returnPressed, dialog, [dialog, typed]() { closeRouteOf(dialog, typed()); });
    return dialog;
}

} // namespace

QCoro::Task<std::optional<QString>> promptForText(QWidget* context, QString initial)
{
    const TextPromptLook look{
        .title = QStringLiteral("Demo tempo"),
        .initial = initial,
        .confirmLabel = QStringLiteral("Set"),
        .label = QStringLiteral("BPM"),
        .hint = QStringLiteral("90"),
        .note = QStringLiteral("Drives the count-in, guide click and bar grid."),
        .iconName = QStringLiteral("speed"),
        .keyboard = Qt::ImhFormattedNumbersOnly,
    };
    QCoro::Task<QVariant> shown = showDialog(context, makeTextPromptDialog(look), true, QStringLiteral("promptDialog"));
    const QVariant answer = co_await std::move(shown);
    // Tests validity, not emptiness: confirming a blank field answers an empty string, not
    // nullopt.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}
