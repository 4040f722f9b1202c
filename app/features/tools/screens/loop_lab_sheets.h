#pragma once

// The Loop Lab's two choice sheets: the vibe picker and the send sheet.

#include "features/tools/screens/loop_send.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// Answers the index of the chosen vibe; none when dismissed. The vibe named current is ticked.
QCoro::Task<std::optional<int>> pickLoopVibe(QWidget* context, std::optional<QString> current);

struct LoopSendChoice {
    ProjectPtr project; // none: a new demo
    LoopSendOptions options;
};

// The send sheet: length, count-in and ending, then the destination. With an origin project it
// offers that project first; projects lists the demos offered otherwise (newest first, none
// when the demos did not load).
QCoro::Task<std::optional<LoopSendChoice>> showLoopSendSheet(QWidget* context, LoopLabState state,
    ProjectPtr origin, QList<ProjectPtr> projects);
