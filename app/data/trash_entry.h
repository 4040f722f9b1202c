#pragma once

#include "core/json_read.h"
#include "core/local_date_time.h"

#include <QString>
#include <QStringList>

// One trashed record as its trash file holds it: the record's own JSON form plus what the trash
// page shows and what the restore moves back.
struct TrashEntry {
    // The trashed record's id; also the stem of its file name.
    QString entityId{};
    // "note", "song", "setlist" or "demo".
    QString type{};
    // What the trash page shows; the caller's fallback when the record has no title.
    QString title{};
    LocalDateTime deletedAt{};
    // The record's own JSON object.
    Json data = Json::object();
    // Recording file names moved into the trash recordings folder.
    QStringList audio{};
    // Caller-defined extras ("memberships" of a library song).
    Json extra = Json::object();

    // entityId and type must be text; a missing or unparsable deletedAt reads as readTime.
    // Throws RecordReadError when obj does not read as an entry.
    static TrashEntry fromJson(const Json& obj, const LocalDateTime& readTime);
    // "audio" and "extra" are written only when non-empty.
    Json toJson() const;

    bool operator==(const TrashEntry&) const = default;
};
