#pragma once

#include "models/song.h"

#include <QString>

#include <optional>

// The key a song is played in, as the exports print it: the stored key moved by the song's
// transpose ("A (+2)", "F# (-1)", "Bb"), else the first chord of the lyrics ("Am (from chords)");
// none when neither gives one.
std::optional<QString> effectiveKey(const Song& song);

// The key of the first bracket token whose trimmed content is a chord symbol and whose untrimmed
// content (up to a "/") starts with a root: "[Dmaj7/F#]" gives "D", "[Ebmin]" gives "Ebm",
// "[ Am ]" gives nothing (the root must start the untrimmed content).
std::optional<QString> firstChordKey(const QString& lyrics);
