#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

// Work that has to finish before the main window closes, such as an editor writing what was
// typed since its last save: without it a quit inside an autosave delay loses that typing.
using CloseFlushWork = std::function<QCoro::Task<>()>;

// Registers work that runs on close for as long as owner lives.
void addCloseFlush(QObject* owner, CloseFlushWork work);

// Holds window's close until every registered work has finished, at most 5 s, then closes it.
void holdCloseForFlushes(QWidget* window);
