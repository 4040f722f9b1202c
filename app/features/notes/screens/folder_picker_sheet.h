#pragma once

#include "data/repository.h"
#include "models/folder.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

// The album the user picked; no id means Singles.
struct MoveResult {
    std::optional<QString> folderId;
};

// A bottom sheet with a drag handle listing "Singles (no album)" and then every album. With
// markCurrent, a bold "Move to" heading stands above and the current place (current; none for
// Singles) carries a check mark. Answers the pick, or nothing when dismissed. Parts:
// "folderPicker.singles", "folderPicker.<albumId>".
QCoro::Task<std::optional<MoveResult>> pickFolder(QWidget* context, RecordList<Folder> folders,
    std::optional<QString> current, bool markCurrent);
