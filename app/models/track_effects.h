#pragma once

#include "core/json_read.h"

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

// The effect settings of one demo layer. A value is never changed: copyWith makes the new one,
// which replaces the old whole (the effects sheet compares values to tell whether anything changed).
struct TrackEffects {
    bool cleanup = false;
    double reverb = 0.0;
    double reverbSize = 0.5;
    QString tone = QStringLiteral("none");
    double compress = 0.0;
    QString modType = QStringLiteral("none");
    double modAmount = 0.5;
    double delayMs = 0.0;
    double delayFeedback = 0.35;
    double delayMix = 0.3;

    // Fields copyWith may replace; delayFeedback is deliberately not among them.
    struct Changes {
        std::optional<bool> cleanup{};
        std::optional<double> reverb{};
        std::optional<double> reverbSize{};
        std::optional<QString> tone{};
        std::optional<double> compress{};
        std::optional<QString> modType{};
        std::optional<double> modAmount{};
        std::optional<double> delayMs{};
        std::optional<double> delayMix{};
    };

    // Every field at its default: all off.
    static const TrackEffects& defaults();

    // Null reads as the defaults; settings not written read back as their defaults.
    static TrackEffects fromJson(const Json& value);
    // Only the settings in effect; nothing in effect gives an empty object.
    Json toJson() const;

    bool isActive() const;
    TrackEffects copyWith(const Changes& changes) const;

    // The instrument kind of a layer from its name: "voice", "guitar", "piano", "percussion" or "other".
    static QString kindFromName(const QString& name);

    // Over all ten fields, reals as numbers (so 0.0 and -0.0 are equal, and hash alike).
    bool operator==(const TrackEffects&) const = default;
    size_t hash(size_t seed = 0) const;
};

inline size_t qHash(const TrackEffects& effects, size_t seed = 0) { return effects.hash(seed); }

template<>
struct std::hash<TrackEffects> {
    size_t operator()(const TrackEffects& effects) const noexcept { return effects.hash(); }
};
