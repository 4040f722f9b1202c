#pragma once

// The demo mixer's temporary files: their names, the stem key, delayed quiet deletion and the
// once-per-process sweep of stale files in the private temporary folder.

#include "features/practice/jobs/mix_entry.h"

#include <QFuture>
#include <QString>

class Clock;

inline constexpr char kMixFilePrefix[] = "melvarra_mix_";
inline constexpr char kStemFilePrefix[] = "melvarra_stem_";
inline constexpr char kClickFilePrefix[] = "guide_click_";

// Microseconds since the epoch on clock, but never at or below the last stamp this process issued,
// so two files made in the same microsecond (or on a clock that stands still) never share a name.
qint64 nextFileStamp(const Clock& clock);
// The process-wide stem number: 1 for the first stem rendered, then one more for each.
qint64 nextStemNumber();

// The entry id first, then every member that shapes the stem's audio, joined with "|"; volume,
// pan and mute are left out so that changing them never renders again.
QString stemKey(const MixEntry& entry);

// Removes path after ms on clock; a missing file or a failure is ignored.
void removeFileLater(Clock& clock, const QString& path, qint64 ms);

// Removes the regular files directly in folder whose names begin with one of the three prefixes
// and that were last modified more than 86,400 s before nowUs (µs since the epoch). Links,
// sub-folders and other names are left alone and never followed. Answers how many went; any
// error ends the sweep quietly.
int sweepStaleMixerFiles(const QString& folder, qint64 nowUs);

// Starts the sweep of folder in the background unless one was started in this process already.
void sweepStaleMixerFilesOnce(const QString& folder, qint64 nowUs);
// Tests: the sweep started last (a finished empty future when none) and forgetting "once".
QFuture<int> lastMixerSweepForTest();
void resetMixerSweepOnceForTest();
