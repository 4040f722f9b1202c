#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

// A one-field dialog: "Cancel" closes it with nothing, the confirm button (and Enter) with the
// text as typed. With requireText the confirm button is enabled, and Enter answers, only while
// the trimmed text is not empty. With maxLength the field takes at most that many characters and
// counts them under itself ("12/60"). extra (owned by the dialog) sits under the field.
struct TextPromptOptions
{
    QString title;
    QString initial{};
    QString confirmLabel = QStringLiteral("Save");
    QString label{};
    QString hint{};
    QString note{};
    QString iconName{};
    Qt::InputMethodHints keyboard = Qt::ImhNone;
    bool requireText = false;
    int maxLength = 0;
    QWidget* extra = nullptr;
    bool capitaliseWords = false; // words typed start upper case (capitaliseWordsAsTyped)
};

// Parts as promptForText's below, and "promptDialog.counter".
QCoro::Task<std::optional<QString>> promptForText(QWidget* context, TextPromptOptions options);

// Asks for a demo's tempo in a modal dialog over context's page ("Demo tempo", field "BPM" with
// the hint "90" and a note, "Cancel" and "Set"). Answers the text exactly as typed (untrimmed,
// possibly empty) when confirmed with "Set" or Enter; nothing after "Cancel", Escape or a click
// outside. Parts: "promptDialog.title", ".field", ".label", ".note", ".icon", ".cancel", ".confirm".
QCoro::Task<std::optional<QString>> promptForText(QWidget* context, QString initial);
