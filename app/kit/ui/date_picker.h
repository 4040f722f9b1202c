#pragma once

#include <QDate>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// A month calendar in a modal dialog over context's page, starting on initial and allowing first
// to last. Answers the picked day ("OK", or a double click), or nothing after "Cancel", Escape or a
// click outside. Parts "datePicker.calendar", ".cancel", ".confirm".
QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate initial, QDate first, QDate last);
