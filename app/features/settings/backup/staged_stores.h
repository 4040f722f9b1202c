#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// Reads every store file present in folder with its own reader (lyrics_history.json must be one
// JSON object) and fails with "that zip's <name> can't be read (<reader's error>)" at the first
// that does not load, so a damaged backup never replaces a working library.
QCoro::Task<> checkStagedStores(QString folder);
