#pragma once

// The sheet that names a new layer: name chips, the generators, a typed name, or a live take.
// Parts "layerChooser.<part>": name.<chip name>, drums, bass, looplab, field, continue,
// take.<index>.

#include "features/practice/screens/studio/studio_arming.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

QCoro::Task<std::optional<NewLayerChoice>> showNewLayerChooser(QWidget* context, PerformanceProject project,
    QString suggested);
