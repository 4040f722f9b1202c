#pragma once

#include "core/json_read.h"

#include <QList>
#include <QString>

// Where a deleted library song stood in one setlist: the index of its first row there and that
// row's played mark. deleteSong answers these, its trash entry keeps them as the "memberships"
// extra, and restoreSong puts the rows back from them.
struct SetlistMembership {
    qint64 index = 0;
    bool played = false;
    QString setlistId{};

    // Keys in the order setlistId, index, played.
    Json toJson() const;

    bool operator==(const SetlistMembership&) const = default;
};

// The trash extra of a deleted song: {"memberships": [...]}, an empty list still written.
Json membershipsExtra(const QList<SetlistMembership>& memberships);

// The memberships of a trash entry's extra, read as the trash page reads them: a missing
// "memberships" is empty; per element a missing "index" is 0 (a real number is truncated), a
// missing "played" is false. Throws RecordReadError when the list is not a list of objects or
// an element's "setlistId" is not text.
QList<SetlistMembership> membershipsFromExtra(const Json& extra);
