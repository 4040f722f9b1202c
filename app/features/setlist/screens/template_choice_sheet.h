#pragma once

#include "data/repository.h"
#include "models/setlist.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// "Start the running order…": answers "" for "Empty", a reusable setlist's id, or nothing when
// dismissed. Parts "templateSheet.empty", "templateSheet.<id>".
QCoro::Task<std::optional<QString>> chooseTemplate(QWidget* context, RecordList<Setlist> templates);
