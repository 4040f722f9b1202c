#pragma once

#include "core/json_read.h"
#include "core/uuid.h"
#include "models/audio_attachment.h"
#include "models/demo_track.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// One demo of the studio: the song's words and tempo, its layers and the live takes recorded
// against it. Callers give title, artist, lyrics, bpm and sourceNoteId (the last two may be null).
struct PerformanceProject {
    QString id = newUuid();
    QString title{};
    QString artist{};
    // Inline chord markup.
    QString lyrics{};
    std::optional<qint64> bpm{};
    // Null lets live practice derive the speed.
    std::optional<double> scrollSpeed{};
    std::optional<QString> sourceNoteId{};
    bool finished = false;
    bool isSample = false;
    // Held by pointer so a layer handed to a screen stays the held one across inserts and removals;
    // a copy of the project shares its layers.
    QList<std::shared_ptr<DemoTrack>> tracks{};
    QList<AudioAttachment> takes{};
    LocalDateTime createdAt = LocalDateTime::now();
    LocalDateTime updatedAt = LocalDateTime::now();

    static PerformanceProject fromJson(const Json& obj);
    // All 13 keys, always.
    Json toJson() const;

    // Compares the layers' contents, not their addresses.
    bool operator==(const PerformanceProject& other) const;
};
