#pragma once

#include "features/settings/auto_backup/left_out_files.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

// Writes the backup archive of folder dir to dest on a background worker: one entry per regular
// file at any depth (links not followed, empty folders not carried), names relative with "/",
// UTF-8, mode 0644, the file's modification time in whole seconds; media and archives stored,
// everything else deflated at level 6. The archive is built under dest + ".part" and renamed to
// dest only when complete; on failure nothing is left at either name. A file that cannot be
// opened while the folder is walked, or cannot be added (a name that is not UTF-8), is left out;
// the answer names what was.
QCoro::Task<LeftOutFiles> zipFolderToFile(QString dir, QString dest);

// The same, on the calling thread. Throws std::runtime_error with the writer's text.
LeftOutFiles zipLibrary(const QString& dir, const QString& dest);

// Whether a file name (any case) is stored without compression.
bool storedUncompressed(const QString& fileName);

// Tests: what the writer does at its two fallible moments. openTest answers whether a walked
// file may go in (the default opens and closes it); beforeClose runs on the worker just before
// the central directory is written and may throw or block. Empty members restore the defaults.
struct ZipWriterSeams {
    std::function<bool(const QString& path)> openTest;
    std::function<void()> beforeClose;
};
void setZipWriterSeamsForTest(ZipWriterSeams seams);
