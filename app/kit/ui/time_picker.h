#pragma once

#include <QTime>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

// A dialog that picks a time of day: hours 0–23 and minutes 0–59 beside each other, starting at
// initial, with "Cancel" and "OK". Completes with the picked time, or nothing when cancelled or
// dismissed. Parts: "timePicker.hour", "timePicker.minute", "timePicker.ok", "timePicker.cancel".
QCoro::Task<std::optional<QTime>> pickTimeOfDay(QWidget* context, QTime initial);
