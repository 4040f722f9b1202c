#pragma once

// The sheets of the generated layers: a drum style or a bass feel with a chord list, and a length.
// Parts "drumSheet.<part>": title, style.<index>, length, add; "bassSheet.<part>": title, note,
// chords, feel.<index>, length, add.

#include "features/practice/dsp/drum_patterns.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

struct DrumChoice {
    DrumStyle style = DrumStyle::rock;
    int bars = 0; // 0: automatic
};

struct BassChoice {
    QString chords;
    BassStyle style = BassStyle::rootFifth;
    int bars = 0;
};

QCoro::Task<std::optional<DrumChoice>> showDrumSheet(QWidget* context, int bpm);
QCoro::Task<std::optional<BassChoice>> showBassSheet(QWidget* context, int bpm, QString chords);
