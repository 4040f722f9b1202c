#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// A song's playing length in whole seconds, written as minutes, ":" and two-digit seconds
// ("3:05", "60:00"; minutes are never folded into hours).

// The empty text for none and for 0 or less.
QString formatSongLength(std::optional<qint64> seconds);

// The same form for a length the caller has checked to be above 0.
QString fmtLen(qint64 seconds);

// "3:05", "3:5", ":45" or plain seconds ("240"); none for a blank text, a total of 0 or less,
// plain text that is no whole number, and any part or total that does not fit in 64 bits.
// Seconds of 60 or more are taken as they are ("3:75" is 255); parts after the second are ignored;
// a part that is no whole number counts 0.
std::optional<qint64> parseSongLength(const QString& text);
