#pragma once

#include "core/json_read.h"
#include "core/uuid.h"

#include <QString>

#include <optional>

// Lyrics found through the lyrics search, kept with the chord version the user made of them.
// Callers give artist, title and lyrics.
struct FavouriteLyrics {
    QString id = newUuid();
    QString artist{};
    QString title{};
    // The plain lyrics as found.
    QString lyrics{};
    // The user's version with inline chords.
    std::optional<QString> chordPro{};
    std::optional<QString> albumCoverUrl{};
    LocalDateTime savedAt = LocalDateTime::now();

    static FavouriteLyrics fromJson(const Json& obj);
    // All seven keys, always.
    Json toJson() const;

    // A chord version with more than white space.
    bool hasChords() const;
    // Same entry (id, texts, cover, savedAt) with the edited chord text.
    FavouriteLyrics copyWith(const QString& newChordPro) const;

    bool operator==(const FavouriteLyrics&) const = default;
};

// How a song is matched to saved lyrics and to covers already in the library:
// trimmed, lower-cased artist, "|", trimmed, lower-cased title. Nothing is escaped.
QString favouriteKey(const QString& artist, const QString& title);
