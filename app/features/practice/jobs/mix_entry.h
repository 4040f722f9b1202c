#pragma once

#include "models/track_effects.h"

#include <QString>

#include <optional>

// One layer as the mixer sees it: made from a project's layer by the studio and the hub's quick play,
// never changed afterwards (copyWith makes the next one).
struct MixEntry {
    QString id{};
    // Absolute path of the layer's WAV file.
    QString path{};
    bool muted = false;
    // Where the file starts on the song timeline; may be negative.
    qint64 offsetMs = 0;
    // Used clamped to 0..1 and −1..1.
    double volume = 1.0;
    double pan = 0.0;
    TrackEffects effects{};
    qint64 trimStartMs = 0;
    qint64 trimEndMs = 0;
    qint64 fadeInMs = 0;
    qint64 fadeOutMs = 0;

    // The members copyWith may replace.
    struct Changes {
        std::optional<bool> muted{};
        std::optional<double> pan{};
        std::optional<double> volume{};
    };
    MixEntry copyWith(const Changes& changes) const;

    bool operator==(const MixEntry&) const = default;
};
