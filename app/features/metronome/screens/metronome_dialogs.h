#pragma once

#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

class QWidget;

// The dialogs the metronome page opens over itself. Each answers as its route closed: nothing for
// Cancel or a dismissal.

// "Set tempo", filled with bpm: the typed tempo as a double, or "unreadable" when it does not read
// as a number.
QCoro::Task<QVariant> showTempoDialog(QWidget* page, double bpm);

// "Save practice preset": the typed name, which may be empty (then suggested is meant).
QCoro::Task<QVariant> showPresetDialog(QWidget* page, QString suggested);
