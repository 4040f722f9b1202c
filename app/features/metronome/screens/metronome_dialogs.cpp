/*
 * Two coroutines that ask for a tempo or a preset name and return the answer as a QVariant. In
 * each, the confirming button and the Enter key share one lambda that reads the field, so both
 * give the same result. Cancel carries an invalid QVariant, which callers must tell apart from a
 * real answer.
 */
#include "features/metronome/screens/metronome_dialogs.h"

#include "features/metronome/screens/metronome_settings.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_field.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>

QCoro::Task<QVariant> showTempoDialog(QWidget* page, double bpm)
{
    auto* dialog = new AlertDialog(QStringLiteral("tempoDialog"));
    dialog->setTitle(QStringLiteral("Set tempo"));
    auto* field = new TextField(QStringLiteral("tempoDialog"));
    field->setLabel(QStringLiteral("BPM (10–400)"));
    field->setHint(QStringLiteral("e.g. 128 or 89.5"));
    field->setText(metronome_text::bpmText(bpm));
    // The validator limits the characters, not the form: "89,5" passes, but so does "1.2.3".
    // Whether the text is a tempo is decided by parseTypedBpm().
    field->edit()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\d.,]*")), field->edit()));
    field->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The lambda is kept and run later, when the field may be gone; it then returns the same
    // invalid QVariant as Cancel.
    QPointer<TextField> shownField(field);
    const auto parsed = [shownField]() -> QVariant {
        if (!shownField)
            return {};
        const auto v = metronome_text::parseTypedBpm(shownField->text());
        // A readable tempo comes back as a number and anything else as this string, so the caller
        // can tell bad input from a cancelled dialog.
        return v ? QVariant(*v) : QVariant(QStringLiteral("unreadable"));
    };
    dialog->setContent(field);
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, QVariant(), QStringLiteral("tempoDialog.cancel"));
    dialog->addAction(QStringLiteral("Set"), ButtonKind::filled, parsed, QStringLiteral("tempoDialog.set"));
    // Enter doesn't go through the action button, so it closes the route itself with the value
    // read at that moment.
    QObject::connect(field->edit(), &QLineEdit::returnPressed, dialog, [dialog, parsed]() { closeRouteOf(dialog, parsed()); });
    field->edit()->setFocus();
    co_return co_await showDialog(page, dialog, true, QStringLiteral("tempoDialog"));
}

QCoro::Task<QVariant> showPresetDialog(QWidget* page, QString suggested)
{
    auto* dialog = new AlertDialog(QStringLiteral("presetDialog"));
    dialog->setTitle(QStringLiteral("Save practice preset"));
    auto* field = new TextField(QStringLiteral("presetDialog"));
    field->setLabel(QStringLiteral("Name"));
    field->setHint(QStringLiteral("e.g. Guitar fast practice"));
    field->setNote(QStringLiteral("Saves tempo, time, accents, sound & trainers.\nEmpty = \"") + suggested + QStringLiteral("\"."));
    field->edit()->setInputMethodHints(Qt::ImhNone);
    QPointer<TextField> shownField(field);
    // The text is returned as typed. An empty name stays an empty string, so putting in the
    // suggested one is up to the caller.
    const auto typed = [shownField]() -> QVariant { return shownField ? QVariant(shownField->text()) : QVariant(); };
    dialog->setContent(field);
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, QVariant(), QStringLiteral("presetDialog.cancel"));
    dialog->addAction(QStringLiteral("Save"), ButtonKind::filled, typed, QStringLiteral("presetDialog.save"));
    QObject::connect(field->edit(), &QLineEdit::returnPressed, dialog, [dialog, typed]() { closeRouteOf(dialog, typed()); });
    field->edit()->setFocus();
    co_return co_await showDialog(page, dialog, true, QStringLiteral("presetDialog"));
}
