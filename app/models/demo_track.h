#pragma once

#include "core/json_read.h"
#include "core/uuid.h"
#include "models/track_effects.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// One layer of a demo project: an audio file in the recordings folder placed on the project's
// time line with its own mix settings and effects.
struct DemoTrack {
    QString id = newUuid();
    QString name{};
    QString fileName{};
    qint64 durationMs = 0;
    bool muted = false;
    qint64 offsetMs = 0;
    // 0..1 and -1..1; out-of-range stored values are clamped on reading.
    double volume = 1.0;
    double pan = 0.0;
    qint64 trimStartMs = 0;
    qint64 trimEndMs = 0;
    qint64 fadeInMs = 0;
    qint64 fadeOutMs = 0;
    TrackEffects effects{};
    bool enhance = false;
    qint64 leadInMs = 0;
    // Bare file names of earlier takes in the recordings folder.
    QStringList previousTakes{};
    std::optional<QString> loopSpec{};
    std::optional<QString> loopGroupId{};
    std::optional<QString> loopRole{};

    // No key is required: {} is a layer named "Track" with a new id.
    static DemoTrack fromJson(const Json& obj);
    Json toJson() const;

    std::chrono::milliseconds duration() const { return std::chrono::milliseconds(durationMs); }

    bool operator==(const DemoTrack&) const = default;
};
