#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

// Asks for a demo's tempo in a modal dialog over context's page ("Demo tempo", field "BPM" with
// the hint "90" and a note, "Cancel" and "Set"). Answers the text exactly as typed (untrimmed,
// possibly empty) when confirmed with "Set" or Enter; nothing after "Cancel", Escape or a click
// outside. Parts: "promptDialog.title", ".field", ".label", ".note", ".icon", ".cancel", ".confirm".
QCoro::Task<std::optional<QString>> promptForText(QWidget* context, QString initial);
