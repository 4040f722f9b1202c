#pragma once

#include "models/setlist.h"
#include "models/song.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The figures every export and gig card shows of a setlist: its title, date label, estimated
// playing time and summary line.

// Library lookup by song id: the controller's songById, or a map in tests and jobs. A song row
// without an id is looked up with the empty id.
using SongLookup = std::function<std::shared_ptr<const Song>(const QString& id)>;

// The trimmed name, or "Setlist" when blank.
QString setlistTitle(const Setlist& setlist);

// "Mar 14, 2026" (US English) of the local date; none without a date.
std::optional<QString> setlistDateLabel(const Setlist& setlist);

// Whole seconds: each song row adds its song's length (0 when missing or unknown); each note row
// adds 60 × N for the first "N min" in its text ("Break 15 min", "10-min changeover", "5MIN").
// Sums saturate at the 64-bit limits, as does an N too long for 64 bits.
qint64 estimatedSeconds(const Setlist& setlist, const SongLookup& songById);

// "3 songs · ~18 min · target 45 min": the song-row count (always "songs"), the estimate in
// minutes rounded half away from zero when above 0, and the target when set.
QString setlistSummary(const Setlist& setlist, const SongLookup& songById);
