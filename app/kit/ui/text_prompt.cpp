/*
 * Turns a set of options into a dialog, shows it and gives its answer back as an optional string.
 * The confirm button and the Enter key use one function that reads the field when the answer is
 * given, so both return the same text. One update function keeps the confirm button and the
 * counter in step with the field: it runs once for the initial text and then on each change. An
 * invalid QVariant stands for no answer, which keeps a confirmed empty text apart from a cancelled
 * dialog.
 */
#include "kit/ui/text_prompt.h"

#include "kit/ui/button.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_field.h"
#include "kit/ui/word_capitalisation.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The dialog: one focused field, "Cancel" and the confirm button; Enter confirms.
AlertDialog* makeTextPromptDialog(const TextPromptOptions& look)
{
    auto* dialog = new AlertDialog(QStringLiteral("promptDialog"));
    dialog->setTitle(look.title);
    auto* field = new TextField(QStringLiteral("promptDialog"));
    field->setLabel(look.label);
    field->setHint(look.hint);
    field->setNote(look.note);
    field->setIconName(look.iconName);
    QLineEdit* edit = field->edit();
    if (look.maxLength > 0)
        edit->setMaxLength(look.maxLength);
    field->setText(look.initial);
    edit->setInputMethodHints(look.keyboard | Qt::ImhNoAutoUppercase);
    if (look.capitaliseWords)
        capitaliseWordsAsTyped(edit);
    QWidget* content = field;
    TextLabel* counter = nullptr;
    // A lone field is the content itself; the column is built only when a counter or an extra
    // widget has to sit under it.
    if (look.extra || look.maxLength > 0) {
        content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(field);
        if (look.maxLength > 0) {
            counter = new TextLabel(QString(), &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant);
            counter->setObjectName(QStringLiteral("promptDialog.counter"));
            counter->setAlignment(Qt::AlignRight);
            column->addWidget(counter);
        }
        if (look.extra) {
            column->addSpacing(8);
            column->addWidget(look.extra);
        }
    }
    dialog->setContent(content);
    dialog->setFocusProxy(edit);
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, QVariant(), QStringLiteral("promptDialog.cancel"));
    std::function<QVariant()> typed = [edit]() { return QVariant(edit->text()); };
    Button* confirm =
        dialog->addAction(look.confirmLabel, ButtonKind::filled, typed, QStringLiteral("promptDialog.confirm"));
    const bool requireText = look.requireText;
    const int maxLength = look.maxLength;
    auto update = [counter, confirm, requireText, maxLength](const QString& text) {
        if (requireText)
            confirm->setEnabled(!text.trimmed().isEmpty());
        if (counter)
            counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(maxLength));
    };
    // The field got its text before textChanged was connected, so the first state is set by hand.
    // Cutting the text matches the field's limit: 70 characters with a limit of 60 start the
    // counter at "60/60".
    update(look.initial.left(maxLength > 0 ? maxLength : look.initial.size()));
    QObject::connect(edit, &QLineEdit::textChanged, dialog, update);
    // Enter does not go through the confirm button, so a disabled button would not stop it; the
    // same trimmed-text test is repeated here, and a blank text leaves the dialog open.
    QObject::connect(edit, &QLineEdit::returnPressed, dialog, [dialog, edit, typed, requireText]() {
        if (!requireText || !edit->text().trimmed().isEmpty())
            closeRouteOf(dialog, typed());
    });
    return dialog;
}

} // namespace

QCoro::Task<std::optional<QString>> promptForText(QWidget* context, TextPromptOptions options)
{
    QCoro::Task<QVariant> shown = showDialog(context, makeTextPromptDialog(options), true, QStringLiteral("promptDialog"));
    const QVariant answer = co_await std::move(shown);
    // An empty text that was confirmed is still a valid QVariant and comes back as an empty
    // string.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<std::optional<QString>> promptForText(QWidget* context, QString initial)
{
    TextPromptOptions look{
        .title = QStringLiteral("Demo tempo"),
        .initial = initial,
        .confirmLabel = QStringLiteral("Set"),
        .label = QStringLiteral("BPM"),
        .hint = QStringLiteral("90"),
        .note = QStringLiteral("Drives the count-in, guide click and bar grid."),
        .iconName = QStringLiteral("speed"),
        .keyboard = Qt::ImhFormattedNumbersOnly,
    };
    // This overload is a plain function that passes on the other's task. The options are moved
    // into a by-value parameter, so the coroutine keeps its own copy after this frame is gone.
    return promptForText(context, std::move(look));
}
