#pragma once

#include "core/json_read.h"
#include "core/uuid.h"

#include <QString>

#include <optional>

// The shelf of a library song; the name is what the JSON stores.
enum class SongCategory { mySongs, covers };
QString songCategoryName(SongCategory category);
// The category of that name; anything else is mySongs.
SongCategory songCategoryFromName(const QString& name);

// One song of the gigs-side library: the user's own song mirrored from a note, or a cover.
// The category comes first so that callers name the shelf first, as in
// Song{.category = SongCategory::covers, .title = ...}; the JSON order is set by toJson.
struct Song {
    SongCategory category = SongCategory::mySongs;
    QString id = newUuid();
    QString title{};
    QString artist{};
    QString lyrics{};
    std::optional<qint64> bpm{};
    std::optional<QString> songKey{};
    // Null lets the stage view derive the speed.
    std::optional<double> scrollSpeed{};
    qint64 transpose = 0;
    std::optional<qint64> durationSec{};
    std::optional<QString> sourceNoteId{};
    std::optional<LocalDateTime> lastPerformedAt{};
    LocalDateTime createdAt = LocalDateTime::now();
    LocalDateTime updatedAt = LocalDateTime::now();

    static Song fromJson(const Json& obj);
    Json toJson() const;

    // Title, artist and lyrics all blank.
    bool isEmpty() const;

    bool operator==(const Song&) const = default;
};
