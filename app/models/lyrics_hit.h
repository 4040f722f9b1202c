#pragma once

#include "core/json_read.h"

#include <QString>

#include <optional>

// One result of the public lyrics search; shown, never stored.
struct LyricsHit {
    QString artistName{};
    QString trackName{};
    std::optional<QString> albumName{};
    QString plainLyrics{};

    // From one result object of the search service. Each present value must be text and is
    // trimmed; only an absent or null artist or title gets its "Unknown …" stand-in.
    static LyricsHit fromLrcLib(const Json& obj);

    bool hasLyrics() const { return !plainLyrics.trimmed().isEmpty(); }

    bool operator==(const LyricsHit&) const = default;
};
